/*
  ==============================================================================

   This file is part of the JUCE library.
   Copyright (c) 2022 - Raw Material Software Limited

   JUCE is an open source library subject to commercial or open-source
   licensing.

   The code included in this file is provided under the terms of the ISC license
   http://www.isc.org/downloads/software-support-policy/isc-license. Permission
   To use, copy, modify, and/or distribute this software for any purpose with or
   without fee is hereby granted provided that the above copyright notice and
   this permission notice appear in all copies.

   JUCE IS PROVIDED "AS IS" WITHOUT ANY WARRANTY, AND ALL WARRANTIES, WHETHER
   EXPRESSED OR IMPLIED, INCLUDING MERCHANTABILITY AND FITNESS FOR PURPOSE, ARE
   DISCLAIMED.

  ==============================================================================
*/

#include "script/ScriptInterpreter.h"

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator counts what the program holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif JUCE_WINDOWS
 // With version 2 the process-memory query is declared as the kernel32 entry, so no separate psapi
 // library is needed.
 #define PSAPI_VERSION 2
 #include <windows.h>
 #include <psapi.h>
#elif JUCE_MAC
 #include <malloc/malloc.h>
#elif defined(__GLIBC__)
 #include <malloc.h>
#endif

using namespace juce;

namespace
{
// The memory the program holds, as its allocator counts it; 0 where that
// cannot be known, and then no budget applies.
std::size_t memoryInUse()
{
   #if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer every allocation goes through its allocator, so its own count is
    // the one asked.
    return __sanitizer_get_current_allocated_bytes();
   #elif JUCE_WINDOWS
    // On Windows the process's private usage is taken; it counts more than the heap, and only its
    // growth since the call began is compared with the budget.
    PROCESS_MEMORY_COUNTERS_EX counters {};
    // A failed query reports 0, which turns the budget check off for that look.
    if (! GetProcessMemoryInfo (GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*> (&counters), sizeof (counters)))
        return 0;
    return counters.PrivateUsage;
   #elif JUCE_MAC
    malloc_statistics_t statistics {};
    // A null zone asks for the statistics of all malloc zones together.
    malloc_zone_statistics (nullptr, &statistics);
    return statistics.size_in_use;
   #elif defined(__GLIBC__)
    const auto info = mallinfo2();
    // uordblks counts bytes in use in the heap arenas and hblkhd bytes in separately mapped
    // blocks; their sum is what the program holds.
    return info.uordblks + info.hblkhd;
   #else
    // With 0, overMemoryBudget never fires, because used > memoryAtStart is never true.
    return 0;
   #endif
}

// The allocator is asked at most this often while a script runs.
constexpr uint32 memoryLookPeriodMs = 5;
// The most values a built-in walks before it gives up.
constexpr std::size_t maxWalked = std::size_t (1) << 20;

// Built-ins that walk a value (JSON.stringify, trace, clone) recurse once per
// level and never end on a value that holds itself; they are given a value
// only once a walk without recursion has found it bounded.
void checkWalkable (const var& value, const char* what)
{
    // An explicit stack of (value, depth) pairs replaces recursion. Every element is pushed even
    // when it was reached before, so a value that holds itself keeps growing the walk until one of
    // the limits throws.
    std::vector<std::pair<const var*, int>> pending { { &value, 0 } };
    std::size_t walked = 0;
    while (! pending.empty())
    {
        const auto [v, depth] = pending.back();
        pending.pop_back();
        // Two limits: depth past maxNesting, or more than 2^20 values visited in all. Example: an
        // array that contains itself is pushed again at depth 1, 2, 3 and so on, and throws as
        // soon as the depth passes maxNesting.
        if (depth > ScriptInterpreter::maxNesting || ++walked > maxWalked)
            throw String (what) + ": the value is nested too deeply, too large or holds itself";
        // Only arrays and dynamic objects have children; strings, numbers and methods end their
        // branch.
        if (auto* array = v->getArray())
            for (auto& element : *array)
                pending.push_back ({ &element, depth + 1 });
        else if (auto* object = v->getDynamicObject())
            for (auto& property : object->getProperties())
                pending.push_back ({ &property.value, depth + 1 });
    }
}

// Arrays compare element by element; the values' own comparison recurses once
// per level and never ends on arrays that hold themselves.
bool equalValues (const var& a, const var& b)
{
    // Same explicit-stack scheme as checkWalkable, over pairs of values walked side by side.
    std::vector<std::tuple<const var*, const var*, int>> pending { { &a, &b, 0 } };
    std::size_t walked = 0;
    while (! pending.empty())
    {
        const auto [x, y, depth] = pending.back();
        pending.pop_back();
        auto* xs = x->getArray();
        auto* ys = y->getArray();
        // A pair where either side is not an array, or both sides are the very same array, is
        // settled here without descending. The same array equals itself; otherwise var's own ==
        // decides, which compares objects by identity.
        if (xs == nullptr || ys == nullptr || xs == ys)
        {
            if (! (xs == ys || *x == *y))
                return false;
            continue;
        }
        // Only pairs of two distinct arrays count toward the depth and size limits.
        if (depth > ScriptInterpreter::maxNesting || ++walked > maxWalked)
            throw String ("Arrays nested too deeply or holding themselves to be compared");
        // Arrays of different lengths are unequal; nothing below them is compared.
        if (xs->size() != ys->size())
            return false;
        // Pushing a whole level and popping from the back compares the last elements first. The
        // order does not change the answer, since any mismatch returns false at once. Example:
        // [1,[2]] against [1,[2]] pushes (1,1) and ([2],[2]), expands the inner arrays to (2,2),
        // then matches 2, then 1.
        for (int i = 0; i < xs->size(); ++i)
            pending.push_back ({ &xs->getReference (i), &ys->getReference (i), depth + 1 });
    }
    // Every pair reached was equal.
    return true;
}

// The objects and arrays below `top` let go of one another before they are
// freed, so that a chain of a million links is freed one link at a time
// instead of by a recursion as deep as the chain.
void dismantle (DynamicObject& top)
{
    // Holds references to the children taken out of their parents. Each popped value is released
    // when its iteration ends, after its own children were moved here, so no destructor finds a
    // long chain still hanging below it.
    std::vector<var> pending;
    auto takeChildren = [&pending] (DynamicObject& object)
    {
        for (auto& property : object.getProperties())
            pending.push_back (property.value);
        // Clearing drops the object's own references to its children; they stay alive in pending
        // until their turn, and reference cycles through this object are broken.
        object.clear();
    };

    takeChildren (top);
    while (! pending.empty())
    {
        // Moving out of the back and then popping keeps the last reference in value until this
        // iteration ends.
        const auto value = std::move (pending.back());
        pending.pop_back();
        if (auto* array = value.getArray())
        {
            for (auto& element : *array)
                pending.push_back (element);
            // The array lets go of its elements, which pending now holds.
            array->clear();
        }
        else if (auto* object = value.getDynamicObject())
        {
            takeChildren (*object);
        }
    }
}
} // namespace


// Each entry gives a token's name and its spelling. matchNextToken tries them in this order with a
// prefix compare, so longer operators sharing a prefix come first: === before == before =, and >>>
// before >>= before >> before >= before >.
#define JUCE_JS_OPERATORS(X) \
    X(semicolon,     ";")        X(dot,          ".")       X(comma,        ",") \
    X(openParen,     "(")        X(closeParen,   ")")       X(openBrace,    "{")    X(closeBrace, "}") \
    X(openBracket,   "[")        X(closeBracket, "]")       X(colon,        ":")    X(question,   "?") \
    X(typeEquals,    "===")      X(equals,       "==")      X(assign,       "=") \
    X(typeNotEquals, "!==")      X(notEquals,    "!=")      X(logicalNot,   "!") \
    X(plusEquals,    "+=")       X(plusplus,     "++")      X(plus,         "+") \
    X(minusEquals,   "-=")       X(minusminus,   "--")      X(minus,        "-") \
    X(timesEquals,   "*=")       X(times,        "*")       X(divideEquals, "/=")   X(divide,     "/") \
    X(moduloEquals,  "%=")       X(modulo,       "%")       X(xorEquals,    "^=")   X(bitwiseXor, "^") \
    X(andEquals,     "&=")       X(logicalAnd,   "&&")      X(bitwiseAnd,   "&") \
    X(orEquals,      "|=")       X(logicalOr,    "||")      X(bitwiseOr,    "|") \
    X(leftShiftEquals,    "<<=") X(lessThanOrEqual,  "<=")  X(leftShift,    "<<")   X(lessThan,   "<") \
    X(rightShiftUnsigned, ">>>") X(rightShiftEquals, ">>=") X(rightShift,   ">>")   X(greaterThanOrEqual, ">=")  X(greaterThan,  ">")

// The same keyword list is expanded into token constants and into the lexer's keyword tests.
#define JUCE_JS_KEYWORDS(X) \
    X(var,      "var")      X(if_,     "if")     X(else_,  "else")   X(do_,       "do")       X(null_,     "null") \
    X(while_,   "while")    X(for_,    "for")    X(break_, "break")  X(continue_, "continue") X(undefined, "undefined") \
    X(function, "function") X(return_, "return") X(true_,  "true")   X(false_,    "false")    X(new_,      "new") \
    X(typeof_,  "typeof")

namespace TokenTypes
{
    // Each token type is a pointer to its spelling, and tokens are compared by pointer, not by
    // text. The three '$' names never appear in source; getTokenName strips their '$' for
    // messages.
    #define JUCE_DECLARE_JS_TOKEN(name, str)  static const char* const name = str;
    JUCE_JS_KEYWORDS  (JUCE_DECLARE_JS_TOKEN)
    JUCE_JS_OPERATORS (JUCE_DECLARE_JS_TOKEN)
    JUCE_DECLARE_JS_TOKEN (eof,        "$eof")
    JUCE_DECLARE_JS_TOKEN (literal,    "$literal")
    JUCE_DECLARE_JS_TOKEN (identifier, "$identifier")
}

// Silences MSVC's unreachable-code warning, since throwing calls here are followed by return
// statements.
JUCE_BEGIN_IGNORE_WARNINGS_MSVC (4702)

//==============================================================================
struct ScriptInterpreter::RootObject   : public DynamicObject
{
    // The global object. Top-level variables of scripts become its properties; it holds the
    // built-in functions set here and the classes registered by the constructor below, and it
    // carries the limits of the current run.
    RootObject()
    {
        // exec and eval recover the root from thisObject, which is the root only when they are
        // called unqualified from global code; from inside a function they do nothing.
        setMethod ("exec",       exec);
        setMethod ("eval",       eval);
        setMethod ("trace",      trace);
        setMethod ("charToInt",  charToInt);
        setMethod ("parseInt",   IntegerClass::parseInt);
        setMethod ("typeof",     typeof_internal);
        setMethod ("parseFloat", parseFloat);
    }

    // The moment after which checkTimeOut throws; stop() sets it to the zero Time to interrupt a
    // run.
    Time timeout;
    // Allocator count when the current public call began; the budget applies to growth from it.
    std::size_t memoryAtStart = 0;
    // Mutable so the const check can throttle itself; prepareTimeout sets it to 0 at each call.
    mutable uint32 lastMemoryLook = 0;

    bool overMemoryBudget() const
    {
        // Asks the allocator at most once every memoryLookPeriodMs and answers false in between,
        // so a script may pass the budget by what it allocates within one period before it is
        // stopped.
        const auto now = Time::getMillisecondCounter();
        // Unsigned subtraction keeps the interval right when the millisecond counter wraps.
        if (now - lastMemoryLook < memoryLookPeriodMs)
            return false;
        lastMemoryLook = now;
        const auto used = memoryInUse();
        // Only growth past the baseline counts; when usage has fallen below the start, the
        // subtraction is never reached. Example: baseline 100 MB, usage 100 MB plus the budget
        // plus one byte gives true.
        return used > memoryAtStart && used - memoryAtStart > ScriptInterpreter::memoryBudget;
    }

    using Args = const var::NativeFunctionArgs&;
    using TokenType = const char*;

    // Parses the whole program before running any of it, so a syntax error throws before the first
    // statement runs.
    void execute (const String& code)
    {
        ExpressionTreeBuilder tb (code);
        // The root is both the frame and the global object here. The parsed tree lives until this
        // full expression ends, after perform returns, and a top-level return just ends the run.
        std::unique_ptr<BlockStatement> (tb.parseStatementList())->perform (Scope ({}, *this, *this), nullptr);
    }

    // Parses one expression and returns its value; any text after that expression is not read.
    var evaluate (const String& code)
    {
        ExpressionTreeBuilder tb (code);
        return ExpPtr (tb.parseExpression())->getResult (Scope ({}, *this, *this));
    }

    //==============================================================================
    static bool areTypeEqual (const var& a, const var& b)
    {
        // Strict equality: same var type, both or neither script functions, then either both are
        // undefined or void, or equalValues decides. So 1 === 1.0 is false, an int against a
        // double, while [1,2] === [1,2] is true.
        return a.hasSameTypeAs (b) && isFunction (a) == isFunction (b)
                && (((a.isUndefined() || a.isVoid()) && (b.isUndefined() || b.isVoid())) || equalValues (a, b));
    }

    // For messages: "$identifier" becomes identifier, and ";" becomes ';' in quotes.
    static String getTokenName (TokenType t)                  { return t[0] == '$' ? String (t + 1) : ("'" + String (t) + "'"); }
    // Only script-defined functions count here; built-ins are native methods held in var, not
    // FunctionObjects.
    static bool isFunction (const var& v) noexcept            { return dynamic_cast<FunctionObject*> (v.getObject()) != nullptr; }
    // Booleans count as numbers, so true + 1 takes the integer path and gives 2.
    static bool isNumeric (const var& v) noexcept             { return v.isInt() || v.isDouble() || v.isInt64() || v.isBool(); }
    static bool isNumericOrUndefined (const var& v) noexcept  { return isNumeric (v) || v.isUndefined(); }
    // Reads only the leading octal digits: "0759" keeps "07" and gives 7.
    static int64 getOctalValue (const String& s)              { BigInteger b; b.parseString (s.initialSectionContainingOnly ("01234567"), 8); return b.toInt64(); }
    // The identifier is built once and reused by every lookup.
    static Identifier getPrototypeIdentifier()                { static const Identifier i ("prototype"); return i; }
    // Null when the object has no such own property; the pointer lets callers write the value in
    // place.
    static var* getPropertyPointer (DynamicObject& o, const Identifier& i) noexcept   { return o.getProperties().getVarPointer (i); }

    //==============================================================================
    struct CodeLocation
    {
        // Keeping the program String alive keeps location valid for as long as any node built from
        // it exists.
        CodeLocation (const String& code) noexcept        : program (code), location (program.getCharPointer()) {}
        CodeLocation (const CodeLocation& other) noexcept : program (other.program), location (other.location) {}

        void throwError (const String& message) const
        {
            int col = 1, line = 1;

            for (auto i = program.getCharPointer(); i < location && ! i.isEmpty(); ++i)
            {
                ++col;
                if (*i == '\n')  { col = 1; ++line; }
            }

            // Errors travel as a thrown String; the public ScriptInterpreter calls catch it and
            // turn it into a failed Result.
            throw "Line " + String (line) + ", column " + String (col) + " : " + message;
        }

        String program;
        String::CharPointerType location;
    };

    //==============================================================================
    struct Scope
    {
        // One frame of variables. scope holds this frame's names, parent is the Scope the frame
        // was entered from, and root is the global object reachable from every frame.
        // FunctionObject::invoke links a function's frame to its caller's Scope, so names resolve
        // along the calling chain, not where the function was written.
        Scope (const Scope* p, ReferenceCountedObjectPtr<RootObject> rt, DynamicObject::Ptr scp) noexcept
            : parent (p), root (std::move (rt)),
              scope (std::move (scp)) {}

        const Scope* const parent;
        ReferenceCountedObjectPtr<RootObject> root;
        DynamicObject::Ptr scope;

        // Resolves obj.name(): the object's own property, then its chain of 'prototype'
        // properties, then the String, Array or Object class by the target's type; an unknown name
        // throws. An object whose hasMethod claims the name gets an empty var, which
        // invokeFunction later hands to invokeMethod.
        var findFunctionCall (const CodeLocation& location, const var& targetObject, const Identifier& functionName) const
        {
            if (auto* o = targetObject.getDynamicObject())
            {
                if (auto* prop = getPropertyPointer (*o, functionName))
                    return *prop;

                for (auto* p = o->getProperty (getPrototypeIdentifier()).getDynamicObject(); p != nullptr;
                     p = p->getProperty (getPrototypeIdentifier()).getDynamicObject())
                {
                    if (auto* prop = getPropertyPointer (*p, functionName))
                        return *prop;
                }

                // if there's a class with an overridden DynamicObject::hasMethod, this avoids an error
                if (o->hasMethod (functionName))
                    return {};
            }

            // Strings and arrays are not dynamic objects, so their methods come only from the
            // registered classes; the Object class is tried last for every value.
            if (targetObject.isString())
                if (auto* m = findRootClassProperty (StringClass::getClassName(), functionName))
                    return *m;

            if (targetObject.isArray())
                if (auto* m = findRootClassProperty (ArrayClass::getClassName(), functionName))
                    return *m;

            if (auto* m = findRootClassProperty (ObjectClass::getClassName(), functionName))
                return *m;

            location.throwError ("Unknown function '" + functionName.toString() + "'");
            return {};
        }

        var* findRootClassProperty (const Identifier& className, const Identifier& propName) const
        {
            // Classes are looked up by name in the root at each call, so a script that assigns
            // over e.g. Array changes which methods arrays get.
            if (auto* cls = root->getProperty (className).getDynamicObject())
                return getPropertyPointer (*cls, propName);

            return nullptr;
        }

        var findSymbolInParentScopes (const Identifier& name) const
        {
            // Looks in this frame, then outward through the parents; a name found nowhere reads as
            // undefined, not an error.
            if (auto v = getPropertyPointer (*scope, name))
                return *v;

            return parent != nullptr ? parent->findSymbolInParentScopes (name)
                                     : var::undefined();
        }

        bool findAndInvokeMethod (const Identifier& function, const var::NativeFunctionArgs& args, var& result) const
        {
            // Used by callFunction. A script function of that name in this frame runs when the
            // call's thisObject is null or this frame.
            auto* target = args.thisObject.getDynamicObject();

            if (target == nullptr || target == scope.get())
            {
                if (auto* m = getPropertyPointer (*scope, function))
                {
                    if (auto fo = dynamic_cast<FunctionObject*> (m->getObject()))
                    {
                        result = fo->invoke (*this, args);
                        return true;
                    }
                }
            }

            const auto& props = scope->getProperties();

            // Otherwise every object-valued property of the frame is searched as a nested frame,
            // depth first in property order; the first match runs and fills result.
            for (int i = 0; i < props.size(); ++i)
                if (auto* o = props.getValueAt (i).getDynamicObject())
                    if (Scope (this, *root, *o).findAndInvokeMethod (function, args, result))
                        return true;

            return false;
        }

        bool invokeMethod (const var& m, const var::NativeFunctionArgs& args, var& result) const
        {
            // Runs m only when it is a script function and the call targets this frame or nothing;
            // otherwise false is returned and result is left unchanged.
            if (isFunction (m))
            {
                auto* target = args.thisObject.getDynamicObject();

                if (target == nullptr || target == scope.get())
                {
                    if (auto fo = dynamic_cast<FunctionObject*> (m.getObject()))
                    {
                        result = fo->invoke (*this, args);
                        return true;
                    }
                }
            }

            return false;
        }

        void checkTimeOut (const CodeLocation& location) const
        {
            // Called before each loop pass and each function call, so a runaway script throws
            // within one pass or call after the deadline. The zero Time is always in the past, and
            // marks an interrupt from stop() rather than a timeout.
            if (Time::getCurrentTime() > root->timeout)
                location.throwError (root->timeout == Time() ? "Interrupted" : "Execution timed-out");
            // Runs on the same calls, throttled inside overMemoryBudget.
            if (root->overMemoryBudget())
                location.throwError ("Out of memory: the script holds more than "
                                     + String (ScriptInterpreter::memoryBudget / (1024 * 1024)) + " MB");
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scope)
    };

    //==============================================================================
    struct Statement
    {
        // Base of the tree: perform runs a node and reports how control leaves it. The plain
        // Statement is the empty statement and does nothing.
        Statement (const CodeLocation& l) noexcept : location (l) {}
        virtual ~Statement() {}

        // A non-ok code passes up through blocks until a loop takes break or continue, or a
        // function call takes return.
        enum ResultCode  { ok = 0, returnWasHit, breakWasHit, continueWasHit };
        virtual ResultCode perform (const Scope&, var*) const  { return ok; }

        CodeLocation location;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Statement)
    };

    struct Expression  : public Statement
    {
        // A statement with a value. The plain Expression is the value undefined; only names, dot,
        // subscript and ?: accept assignment, everything else throws here.
        Expression (const CodeLocation& l) noexcept : Statement (l) {}

        virtual var getResult (const Scope&) const            { return var::undefined(); }
        virtual void assign (const Scope&, const var&) const  { location.throwError ("Cannot assign to this expression!"); }

        // As a statement, the value is computed and discarded.
        ResultCode perform (const Scope& s, var*) const override  { getResult (s); return ok; }
    };

    using ExpPtr = std::unique_ptr<Expression>;

    // Blocks share the enclosing frame: a var declared inside braces is still visible after them.
    struct BlockStatement  : public Statement
    {
        BlockStatement (const CodeLocation& l) noexcept : Statement (l) {}

        ResultCode perform (const Scope& s, var* returnedValue) const override
        {
            // Stops at the first statement that reports anything but ok and hands that code up;
            // returnedValue is passed down for return statements inside.
            for (auto* statement : statements)
                if (auto r = statement->perform (s, returnedValue))
                    return r;

            return ok;
        }

        OwnedArray<Statement> statements;
    };

    struct IfStatement  : public Statement
    {
        IfStatement (const CodeLocation& l) noexcept : Statement (l) {}

        ResultCode perform (const Scope& s, var* returnedValue) const override
        {
            // falseBranch is never null: without an else the parser puts an empty Statement there.
            return (condition->getResult(s) ? trueBranch : falseBranch)->perform (s, returnedValue);
        }

        ExpPtr condition;
        std::unique_ptr<Statement> trueBranch, falseBranch;
    };

    struct VarStatement  : public Statement
    {
        VarStatement (const CodeLocation& l) noexcept : Statement (l) {}

        ResultCode perform (const Scope& s, var*) const override
        {
            // Always writes into the current frame, replacing any variable of that name there;
            // without an initialiser the value is undefined.
            s.scope->setProperty (name, initialiser->getResult (s));
            return ok;
        }

        Identifier name;
        ExpPtr initialiser;
    };

    struct LoopStatement  : public Statement
    {
        // Serves for, while and do-while; while and do loops get empty initialiser and iterator
        // statements from the parser.
        LoopStatement (const CodeLocation& l, bool isDo) noexcept : Statement (l), isDoLoop (isDo) {}

        ResultCode perform (const Scope& s, var* returnedValue) const override
        {
            initialiser->perform (s, nullptr);

            // A do loop enters without testing; its condition is tested at the bottom instead.
            while (isDoLoop || condition->getResult (s))
            {
                // The deadline and memory budget are checked before each pass of the body.
                s.checkTimeOut (location);
                auto r = body->perform (s, returnedValue);

                // A return leaves the loop and keeps going up; a break only ends this loop, which
                // then reports ok.
                if (r == returnWasHit)   return r;
                if (r == breakWasHit)    break;

                iterator->perform (s, nullptr);

                // In a do loop the condition is tested here, after the body and the iterator; a
                // pass that ended in continue does not test it.
                if (isDoLoop && r != continueWasHit && ! condition->getResult (s))
                    break;
            }

            return ok;
        }

        std::unique_ptr<Statement> initialiser, iterator, body;
        ExpPtr condition;
        bool isDoLoop;
    };

    struct ReturnStatement  : public Statement
    {
        ReturnStatement (const CodeLocation& l, Expression* v) noexcept : Statement (l), returnValue (v) {}

        ResultCode perform (const Scope& s, var* ret) const override
        {
            // ret is null when the statement runs at top level or in a loop's initialiser or
            // iterator; the value is then dropped but the return still unwinds.
            if (ret != nullptr)  *ret = returnValue->getResult (s);
            return returnWasHit;
        }

        ExpPtr returnValue;
    };

    struct BreakStatement  : public Statement
    {
        BreakStatement (const CodeLocation& l) noexcept : Statement (l) {}
        ResultCode perform (const Scope&, var*) const override  { return breakWasHit; }
    };

    struct ContinueStatement  : public Statement
    {
        ContinueStatement (const CodeLocation& l) noexcept : Statement (l) {}
        ResultCode perform (const Scope&, var*) const override  { return continueWasHit; }
    };

    struct LiteralValue  : public Expression
    {
        // A function literal is also a LiteralValue, so each evaluation yields the same function
        // object.
        LiteralValue (const CodeLocation& l, const var& v) noexcept : Expression (l), value (v) {}
        var getResult (const Scope&) const override   { return value; }
        var value;
    };

    struct UnqualifiedName  : public Expression
    {
        UnqualifiedName (const CodeLocation& l, const Identifier& n) noexcept : Expression (l), name (n) {}

        // Reads through the frame chain; an unknown name is undefined.
        var getResult (const Scope& s) const override  { return s.findSymbolInParentScopes (name); }

        void assign (const Scope& s, const var& newValue) const override
        {
            // Writes the name in the current frame when it exists there; otherwise it creates or
            // overwrites a global, even when an outer frame has the name. Example: inside a
            // function, x = 1 with x declared only in the caller sets a global x, and the caller
            // still reads its own x.
            if (auto* v = getPropertyPointer (*s.scope, name))
                *v = newValue;
            else
                s.root->setProperty (name, newValue);
        }

        Identifier name;
    };

    struct DotOperator  : public Expression
    {
        // Takes ownership of the parent expression from p.
        DotOperator (const CodeLocation& l, ExpPtr& p, const Identifier& c) noexcept : Expression (l), parent (p.release()), child (c) {}

        var getResult (const Scope& s) const override
        {
            auto p = parent->getResult (s);
            static const Identifier lengthID ("length");

            // 'length' on an array or string is answered before any property lookup; on other
            // values it is read as an ordinary property.
            if (child == lengthID)
            {
                if (auto* array = p.getArray())   return array->size();
                if (p.isString())                 return p.toString().length();
            }

            // Reads only own properties, without prototypes; a missing one is undefined.
            if (auto* o = p.getDynamicObject())
                if (auto* v = getPropertyPointer (*o, child))
                    return *v;

            return var::undefined();
        }

        void assign (const Scope& s, const var& newValue) const override
        {
            // Only dynamic objects take new properties; assigning a property of a string, array or
            // number throws.
            if (auto* o = parent->getResult (s).getDynamicObject())
                o->setProperty (child, newValue);
            else
                Expression::assign (s, newValue);
        }

        ExpPtr parent;
        Identifier child;
    };

    struct ArraySubscript  : public Expression
    {
        ArraySubscript (const CodeLocation& l) noexcept : Expression (l) {}

        var getResult (const Scope& s) const override
        {
            auto arrayVar = object->getResult (s); // must stay alive for the scope of this method
            // Both the object and the key are evaluated on each read, object first.
            auto key = index->getResult (s);

            // Numeric keys index arrays, truncated toward zero; an index out of range gives var's
            // default from the array. String keys read object properties; other pairs give
            // undefined.
            if (const auto* array = arrayVar.getArray())
                if (key.isInt() || key.isInt64() || key.isDouble())
                    return (*array) [static_cast<int> (key)];

            if (auto* o = arrayVar.getDynamicObject())
                if (key.isString())
                    if (auto* v = getPropertyPointer (*o, Identifier (key)))
                        return *v;

            return var::undefined();
        }

        void assign (const Scope& s, const var& newValue) const override
        {
            auto arrayVar = object->getResult (s); // must stay alive for the scope of this method
            auto key = index->getResult (s);

            if (auto* array = arrayVar.getArray())
            {
                if (key.isInt() || key.isInt64() || key.isDouble())
                {
                    // An assignment may extend the array by at most maxArrayGrowth past its end.
                    // The test is done in double, before the key is narrowed to int.
                    if (static_cast<double> (key) > static_cast<double> (array->size()) + ScriptInterpreter::maxArrayGrowth)
                        location.throwError ("Array index " + key.toString() + " is too far past the end of the array ("
                                             + String (array->size()) + " elements)");
                    const int i = key;
                    // The gap is filled with undefined. Example: with size 3, a[5] = x adds
                    // undefined at 3 and 4, and set then appends x at 5.
                    while (array->size() < i)
                        array->add (var::undefined());

                    array->set (i, newValue);
                    return;
                }
            }

            // A string key on an object creates or overwrites that property; any other pairing
            // throws.
            if (auto* o = arrayVar.getDynamicObject())
            {
                if (key.isString())
                {
                    o->setProperty (Identifier (key), newValue);
                    return;
                }
            }

            Expression::assign (s, newValue);
        }

        ExpPtr object, index;
    };

    struct BinaryOperatorBase  : public Expression
    {
        // Takes ownership of both operands from a and b, leaving them empty.
        BinaryOperatorBase (const CodeLocation& l, ExpPtr& a, ExpPtr& b, TokenType op) noexcept
            : Expression (l), lhs (a.release()), rhs (b.release()), operation (op) {}

        ExpPtr lhs, rhs;
        TokenType operation;
    };

    struct BinaryOperator  : public BinaryOperatorBase
    {
        BinaryOperator (const CodeLocation& l, ExpPtr& a, ExpPtr& b, TokenType op) noexcept
            : BinaryOperatorBase (l, a, b, op) {}

        // Each operator overrides only the type cases it supports; the others throw naming the
        // operator and type, e.g. "'-' is not allowed on the String type".
        virtual var getWithUndefinedArg() const                           { return var::undefined(); }
        virtual var getWithDoubles (double, double) const                 { return throwError ("Double"); }
        virtual var getWithInts (int64, int64) const                      { return throwError ("Integer"); }
        virtual var getWithArrayOrObject (const var& a, const var&) const { return throwError (a.isArray() ? "Array" : "Object"); }
        virtual var getWithStrings (const String&, const String&) const   { return throwError ("String"); }

        var getResult (const Scope& s) const override
        {
            // Both operands are always evaluated, left first.
            var a (lhs->getResult (s)), b (rhs->getResult (s));

            // Two undefined or void operands go to getWithUndefinedArg, which is undefined unless
            // overridden.
            if ((a.isUndefined() || a.isVoid()) && (b.isUndefined() || b.isVoid()))
                return getWithUndefinedArg();

            // Numbers (bool, int, int64, double) mixed with undefined go to doubles if either side
            // is a double, else to int64; undefined converts to 0 there. Example: 2 < 10.5
            // compares doubles, and undefined + 1 gives 1.
            if (isNumericOrUndefined (a) && isNumericOrUndefined (b))
                return (a.isDouble() || b.isDouble()) ? getWithDoubles (a, b) : getWithInts (a, b);

            // The left operand alone picks this case; an array or object on the right of a string
            // or number falls to the string case below.
            if (a.isArray() || a.isObject())
                return getWithArrayOrObject (a, b);

            // Everything else is done on the text of both sides: 1 + "2" gives "12".
            return getWithStrings (a.toString(), b.toString());
        }

        var throwError (const char* typeName) const
            { location.throwError (getTokenName (operation) + " is not allowed on the " + typeName + " type"); return {}; }
    };

    struct EqualsOp  : public BinaryOperator
    {
        EqualsOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::equals) {}
        // Arrays compare by content through equalValues; objects compare by identity, since var's
        // == on objects compares the pointers.
        var getWithUndefinedArg() const override                               { return true; }
        var getWithDoubles (double a, double b) const override                 { return a == b; }
        var getWithInts (int64 a, int64 b) const override                      { return a == b; }
        var getWithStrings (const String& a, const String& b) const override   { return a == b; }
        var getWithArrayOrObject (const var& a, const var& b) const override   { return equalValues (a, b); }
    };

    struct NotEqualsOp  : public BinaryOperator
    {
        NotEqualsOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::notEquals) {}
        var getWithUndefinedArg() const override                               { return false; }
        var getWithDoubles (double a, double b) const override                 { return a != b; }
        var getWithInts (int64 a, int64 b) const override                      { return a != b; }
        var getWithStrings (const String& a, const String& b) const override   { return a != b; }
        var getWithArrayOrObject (const var& a, const var& b) const override   { return ! equalValues (a, b); }
    };

    struct LessThanOp  : public BinaryOperator
    {
        LessThanOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::lessThan) {}
        var getWithDoubles (double a, double b) const override                 { return a < b; }
        var getWithInts (int64 a, int64 b) const override                      { return a < b; }
        // Strings order by String's comparison, character by character.
        var getWithStrings (const String& a, const String& b) const override   { return a < b; }
    };

    struct LessThanOrEqualOp  : public BinaryOperator
    {
        LessThanOrEqualOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::lessThanOrEqual) {}
        var getWithDoubles (double a, double b) const override                 { return a <= b; }
        var getWithInts (int64 a, int64 b) const override                      { return a <= b; }
        var getWithStrings (const String& a, const String& b) const override   { return a <= b; }
    };

    struct GreaterThanOp  : public BinaryOperator
    {
        GreaterThanOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::greaterThan) {}
        var getWithDoubles (double a, double b) const override                 { return a > b; }
        var getWithInts (int64 a, int64 b) const override                      { return a > b; }
        var getWithStrings (const String& a, const String& b) const override   { return a > b; }
    };

    struct GreaterThanOrEqualOp  : public BinaryOperator
    {
        GreaterThanOrEqualOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::greaterThanOrEqual) {}
        var getWithDoubles (double a, double b) const override                 { return a >= b; }
        var getWithInts (int64 a, int64 b) const override                      { return a >= b; }
        var getWithStrings (const String& a, const String& b) const override   { return a >= b; }
    };

    struct AdditionOp  : public BinaryOperator
    {
        AdditionOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::plus) {}
        var getWithDoubles (double a, double b) const override                 { return a + b; }
        // int64 arithmetic: 2147483647 + 1 gives 2147483648 and does not wrap at 32 bits.
        var getWithInts (int64 a, int64 b) const override                      { return a + b; }
        var getWithStrings (const String& a, const String& b) const override   { return a + b; }
    };

    struct SubtractionOp  : public BinaryOperator
    {
        SubtractionOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::minus) {}
        var getWithDoubles (double a, double b) const override { return a - b; }
        var getWithInts (int64 a, int64 b) const override      { return a - b; }
    };

    struct MultiplyOp  : public BinaryOperator
    {
        MultiplyOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::times) {}
        var getWithDoubles (double a, double b) const override { return a * b; }
        var getWithInts (int64 a, int64 b) const override      { return a * b; }
    };

    struct DivideOp  : public BinaryOperator
    {
        DivideOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::divide) {}
        var getWithDoubles (double a, double b) const override  { return b != 0 ? a / b : std::numeric_limits<double>::infinity(); }
        // Integers divide as doubles, so 7 / 2 gives 3.5; a zero divisor gives positive infinity.
        var getWithInts (int64 a, int64 b) const override       { return b != 0 ? var ((double) a / (double) b) : var (std::numeric_limits<double>::infinity()); }
    };

    struct ModuloOp  : public BinaryOperator
    {
        ModuloOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::modulo) {}
        var getWithDoubles (double a, double b) const override  { return b != 0 ? fmod (a, b) : std::numeric_limits<double>::infinity(); }
        // Integer remainder keeps C++'s sign rule, so -7 % 3 gives -1; a zero divisor gives
        // positive infinity.
        var getWithInts (int64 a, int64 b) const override       { return b != 0 ? var (a % b) : var (std::numeric_limits<double>::infinity()); }
    };

    struct BitwiseOrOp  : public BinaryOperator
    {
        BitwiseOrOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::bitwiseOr) {}
        // Bitwise operators accept only integers (and booleans); a double operand throws.
        var getWithInts (int64 a, int64 b) const override   { return a | b; }
    };

    struct BitwiseAndOp  : public BinaryOperator
    {
        BitwiseAndOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::bitwiseAnd) {}
        var getWithInts (int64 a, int64 b) const override   { return a & b; }
    };

    struct BitwiseXorOp  : public BinaryOperator
    {
        BitwiseXorOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::bitwiseXor) {}
        var getWithInts (int64 a, int64 b) const override   { return a ^ b; }
    };

    struct LeftShiftOp  : public BinaryOperator
    {
        LeftShiftOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::leftShift) {}
        // Both operands are narrowed to 32-bit int before shifting, and the result is an int.
        var getWithInts (int64 a, int64 b) const override   { return ((int) a) << (int) b; }
    };

    struct RightShiftOp  : public BinaryOperator
    {
        RightShiftOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::rightShift) {}
        var getWithInts (int64 a, int64 b) const override   { return ((int) a) >> (int) b; }
    };

    struct RightShiftUnsignedOp  : public BinaryOperator
    {
        RightShiftUnsignedOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, TokenTypes::rightShiftUnsigned) {}
        // The low 32 bits are taken as unsigned, so -1 >>> 28 gives 15.
        var getWithInts (int64 a, int64 b) const override   { return (int) (((uint32) a) >> (int) b); }
    };

    struct LogicalAndOp  : public BinaryOperatorBase
    {
        LogicalAndOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, TokenTypes::logicalAnd) {}
        // C++ && on var's truth value: the right side runs only when the left is true, and the
        // result is a boolean, not either operand.
        var getResult (const Scope& s) const override       { return lhs->getResult (s) && rhs->getResult (s); }
    };

    struct LogicalOrOp  : public BinaryOperatorBase
    {
        LogicalOrOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, TokenTypes::logicalOr) {}
        // Likewise the right side runs only when the left is false, and a || "x" gives true, not
        // "x".
        var getResult (const Scope& s) const override       { return lhs->getResult (s) || rhs->getResult (s); }
    };

    struct TypeEqualsOp  : public BinaryOperatorBase
    {
        TypeEqualsOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, TokenTypes::typeEquals) {}
        var getResult (const Scope& s) const override       { return areTypeEqual (lhs->getResult (s), rhs->getResult (s)); }
    };

    struct TypeNotEqualsOp  : public BinaryOperatorBase
    {
        TypeNotEqualsOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, TokenTypes::typeNotEquals) {}
        var getResult (const Scope& s) const override       { return ! areTypeEqual (lhs->getResult (s), rhs->getResult (s)); }
    };

    struct ConditionalOp  : public Expression
    {
        ConditionalOp (const CodeLocation& l) noexcept : Expression (l) {}

        var getResult (const Scope& s) const override              { return (condition->getResult (s) ? trueBranch : falseBranch)->getResult (s); }
        // Assignable: (c ? a : b) = v writes to whichever branch the condition picks.
        void assign (const Scope& s, const var& v) const override  { (condition->getResult (s) ? trueBranch : falseBranch)->assign (s, v); }

        ExpPtr condition, trueBranch, falseBranch;
    };

    struct Assignment  : public Expression
    {
        // Takes ownership of both sides from dest and source.
        Assignment (const CodeLocation& l, ExpPtr& dest, ExpPtr& source) noexcept : Expression (l), target (dest.release()), newValue (source.release()) {}

        var getResult (const Scope& s) const override
        {
            // The right side is computed before the target is written, and the stored value is the
            // result, so a = b = 3 sets both.
            auto value = newValue->getResult (s);
            target->assign (s, value);
            return value;
        }

        ExpPtr target, newValue;
    };

    struct SelfAssignment  : public Expression
    {
        // Compound assignments: for x += y the parser builds newValue as AdditionOp(x, y), and
        // target points at that same x node; only newValue owns and frees it.
        SelfAssignment (const CodeLocation& l, Expression* dest, Expression* source) noexcept
            : Expression (l), target (dest), newValue (source) {}

        var getResult (const Scope& s) const override
        {
            // The target expression is evaluated twice, once inside newValue to read it and once
            // by assign to write it.
            auto value = newValue->getResult (s);
            target->assign (s, value);
            return value;
        }

        Expression* target; // Careful! this pointer aliases a sub-term of newValue!
        ExpPtr newValue;
        TokenType op;
    };

    struct PostAssignment  : public SelfAssignment
    {
        PostAssignment (const CodeLocation& l, Expression* dest, Expression* source) noexcept : SelfAssignment (l, dest, source) {}

        // Reads the old value, stores old + 1 (or - 1), and returns the old value. Example: x++ on
        // an undefined x yields undefined and stores 1.
        var getResult (const Scope& s) const override
        {
            auto oldValue = target->getResult (s);
            target->assign (s, newValue->getResult (s));
            return oldValue;
        }
    };

    struct FunctionCall  : public Expression
    {
        FunctionCall (const CodeLocation& l) noexcept : Expression (l) {}

        var getResult (const Scope& s) const override
        {
            // For obj.f(...) the object is evaluated once, becomes thisObject, and f is resolved
            // through findFunctionCall.
            if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
            {
                auto thisObject = dot->parent->getResult (s);
                return invokeFunction (s, s.findFunctionCall (location, thisObject, dot->child), thisObject);
            }

            auto function = object->getResult (s);
            // For a plain f(...) the callee is evaluated as a value and thisObject is the current
            // frame, which is the root only at top level.
            return invokeFunction (s, function, var (s.scope.get()));
        }

        var invokeFunction (const Scope& s, const var& function, const var& thisObject) const
        {
            // Checked before the arguments run; arguments are evaluated left to right.
            s.checkTimeOut (location);
            Array<var> argVars;

            for (auto* a : arguments)
                argVars.add (a->getResult (s));

            const var::NativeFunctionArgs args (thisObject, argVars.begin(), argVars.size());

            // Built-ins get the arguments directly; script functions get a new frame from invoke.
            if (var::NativeFunction nativeFunction = function.getNativeFunction())
                return nativeFunction (args);

            if (auto* fo = dynamic_cast<FunctionObject*> (function.getObject()))
                return fo->invoke (s, args);

            // An object that reports the method through hasMethod handles the call itself;
            // findFunctionCall's empty result for such objects ends up here.
            if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
                if (auto* o = thisObject.getDynamicObject())
                    if (o->hasMethod (dot->child)) // allow an overridden DynamicObject::invokeMethod to accept a method call.
                        return o->invokeMethod (dot->child, args);

            location.throwError ("This expression is not a function!"); return {};
        }

        ExpPtr object;
        OwnedArray<Expression> arguments;
    };

    struct NewOperator  : public FunctionCall
    {
        NewOperator (const CodeLocation& l) noexcept : FunctionCall (l) {}

        var getResult (const Scope& s) const override
        {
            // new F(args) with a script function runs F with a fresh object as this and returns
            // that object, ignoring F's own result.
            var classOrFunc = object->getResult (s);
            const bool isFunc = isFunction (classOrFunc);

            // Anything but a function or a dynamic object gives undefined, and the arguments are
            // then never evaluated.
            if (! (isFunc || classOrFunc.getDynamicObject() != nullptr))
                return var::undefined();

            DynamicObject::Ptr newObject (new DynamicObject());

            if (isFunc)
                invokeFunction (s, classOrFunc, newObject.get());
            else
                newObject->setProperty (getPrototypeIdentifier(), classOrFunc);

            return newObject.get();
        }
    };

    struct ObjectDeclaration  : public Expression
    {
        ObjectDeclaration (const CodeLocation& l) noexcept : Expression (l) {}

        var getResult (const Scope& s) const override
        {
            DynamicObject::Ptr newObject (new DynamicObject());

            // Each evaluation builds a new object, with initialisers run in source order; a
            // repeated name keeps its last value.
            for (int i = 0; i < names.size(); ++i)
                newObject->setProperty (names.getUnchecked(i), initialisers.getUnchecked(i)->getResult (s));

            return newObject.get();
        }

        Array<Identifier> names;
        OwnedArray<Expression> initialisers;
    };

    struct ArrayDeclaration  : public Expression
    {
        ArrayDeclaration (const CodeLocation& l) noexcept : Expression (l) {}

        var getResult (const Scope& s) const override
        {
            Array<var> a;

            // Each evaluation builds a new array, elements evaluated in order.
            for (int i = 0; i < values.size(); ++i)
                a.add (values.getUnchecked(i)->getResult (s));

            // std::move() needed here for older compilers
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wredundant-move")
            return std::move (a);
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        }

        OwnedArray<Expression> values;
    };

    //==============================================================================
    struct FunctionObject  : public DynamicObject
    {
        FunctionObject() noexcept {}

        // A copy parses the saved source text again to build its own parameters and body, since
        // the body tree is owned by one object only.
        FunctionObject (const FunctionObject& other)  : DynamicObject(), functionCode (other.functionCode)
        {
            ExpressionTreeBuilder tb (functionCode);
            tb.parseFunctionParamsAndBody (*this);
        }

        // Reached through var's clone, as Object.clone does for a function value.
        DynamicObject::Ptr clone() override    { return *new FunctionObject (*this); }

        void writeAsJSON (OutputStream& out, int /*indentLevel*/, bool /*allOnOneLine*/, int /*maximumDecimalPlaces*/) override
        {
            // Writes the saved source after the word function, without the body tree.
            out << "function " << functionCode;
        }

        var invoke (const Scope& s, const var::NativeFunctionArgs& args) const
        {
            // A fresh frame per call; recursive calls each get their own variables.
            DynamicObject::Ptr functionRoot (new DynamicObject());

            static const Identifier thisIdent ("this");
            functionRoot->setProperty (thisIdent, args.thisObject);

            // Missing arguments are undefined and extra ones are ignored; 'this' is set before the
            // parameters, so a parameter named this replaces it.
            for (int i = 0; i < parameters.size(); ++i)
                functionRoot->setProperty (parameters.getReference(i),
                                           i < args.numArguments ? args.arguments[i] : var::undefined());

            var result;
            // The frame's parent is the caller's Scope. Without a return statement result stays
            // var's default, void.
            body->perform (Scope (&s, s.root, functionRoot), &result);
            return result;
        }

        String functionCode;
        Array<Identifier> parameters;
        std::unique_ptr<Statement> body;
    };

    //==============================================================================
    struct TokenIterator
    {
        // The lexer keeps one token of lookahead in currentType and currentValue; location points
        // at that token's start, which error messages report.
        TokenIterator (const String& code) : location (code), p (code.getCharPointer()) { skip(); }

        void skip()
        {
            skipWhitespaceAndComments();
            location.location = p;
            currentType = matchNextToken();
        }

        void match (TokenType expected)
        {
            // Consumes the expected token or throws "Found X when expecting Y".
            if (currentType != expected)
                location.throwError ("Found " + getTokenName (currentType) + " when expecting " + getTokenName (expected));

            skip();
        }

        // Consumes the token only when it matches; nothing changes otherwise.
        bool matchIf (TokenType expected)                                 { if (currentType == expected)  { skip(); return true; } return false; }
        bool matchesAny (TokenType t1, TokenType t2) const                { return currentType == t1 || currentType == t2; }
        bool matchesAny (TokenType t1, TokenType t2, TokenType t3) const  { return matchesAny (t1, t2) || currentType == t3; }

        CodeLocation location;
        TokenType currentType;
        var currentValue;

    private:
        String::CharPointerType p;

        static bool isIdentifierStart (juce_wchar c) noexcept   { return CharacterFunctions::isLetter (c)        || c == '_'; }
        static bool isIdentifierBody  (juce_wchar c) noexcept   { return CharacterFunctions::isLetterOrDigit (c) || c == '_'; }

        TokenType matchNextToken()
        {
            // Tries in order: identifiers and keywords, numbers, strings and floats such as .5,
            // then operators, then end of text.
            if (isIdentifierStart (*p))
            {
                auto end = p;
                // end starts past the first character, which isIdentifierStart already accepted.
                while (isIdentifierBody (*++end)) {}

                auto len = (size_t) (end - p);
                // A keyword matches only when the identifier has exactly its length, so 'format'
                // stays an identifier although it begins with 'for'.
                #define JUCE_JS_COMPARE_KEYWORD(name, str) if (len == sizeof (str) - 1 && matchToken (TokenTypes::name, len)) return TokenTypes::name;
                JUCE_JS_KEYWORDS (JUCE_JS_COMPARE_KEYWORD)

                currentValue = String (p, end); p = end;
                return TokenTypes::identifier;
            }

            if (p.isDigit())
            {
                // Hex first, then float, so 0.5 is a float; only runs starting with 0 reach the
                // octal parser, and the others fall to decimal. Example: 017 is octal 15, while
                // 019 throws.
                if (parseHexLiteral() || parseFloatLiteral() || parseOctalLiteral() || parseDecimalLiteral())
                    return TokenTypes::literal;

                location.throwError ("Syntax error in numeric constant");
            }

            // A '.' followed by a digit starts a float; a lone '.' falls through to the dot
            // operator.
            if (parseStringLiteral (*p) || (*p == '.' && parseFloatLiteral()))
                return TokenTypes::literal;

            #define JUCE_JS_COMPARE_OPERATOR(name, str) if (matchToken (TokenTypes::name, sizeof (str) - 1)) return TokenTypes::name;
            JUCE_JS_OPERATORS (JUCE_JS_COMPARE_OPERATOR)

            if (! p.isEmpty())
                location.throwError ("Unexpected character '" + String::charToString (*p) + "' in source");

            // Only the end of the text reaches here.
            return TokenTypes::eof;
        }

        bool matchToken (TokenType name, size_t len) noexcept
        {
            // Compares only the token's length of characters, and advances past them only on a
            // match.
            if (p.compareUpTo (CharPointer_ASCII (name), (int) len) != 0) return false;
            p += (int) len;  return true;
        }

        void skipWhitespaceAndComments()
        {
            for (;;)
            {
                p.incrementToEndOfWhitespace();

                if (*p == '/')
                {
                    auto c2 = p[1];

                    // A line comment runs to the newline, which the next round skips as
                    // whitespace.
                    if (c2 == '/')  { p = CharacterFunctions::find (p, (juce_wchar) '\n'); continue; }

                    if (c2 == '*')
                    {
                        // Points the error, if any, at the start of the unclosed comment.
                        location.location = p;
                        p = CharacterFunctions::find (p + 2, CharPointer_ASCII ("*/"));
                        if (p.isEmpty()) location.throwError ("Unterminated '/*' comment");
                        p += 2; continue;
                    }
                }

                break;
            }
        }

        bool parseStringLiteral (juce_wchar quoteType)
        {
            if (quoteType != '"' && quoteType != '\'')
                return false;

            // Single or double quotes; JSON's quoted-string reader handles escapes and leaves p
            // after the closing quote.
            auto r = JSON::parseQuotedString (p, currentValue);
            if (r.failed()) location.throwError (r.getErrorMessage());
            return true;
        }

        bool parseHexLiteral()
        {
            // Needs at least one hex digit after the x; without one this parser declines and the
            // later ones take the text.
            if (*p != '0' || (p[1] != 'x' && p[1] != 'X')) return false;

            auto t = ++p;
            int64 v = CharacterFunctions::getHexDigitValue (*++t);
            if (v < 0) return false;

            for (;;)
            {
                auto digit = CharacterFunctions::getHexDigitValue (*++t);
                if (digit < 0) break;
                v = v * 16 + digit;
            }

            currentValue = v; p = t;
            return true;
        }

        bool parseFloatLiteral()
        {
            int numDigits = 0;
            auto t = p;
            // A float needs digits and then a point or an exponent; a plain digit run is declined
            // here so the integer parsers take it.
            while (t.isDigit())  { ++t; ++numDigits; }

            const bool hasPoint = (*t == '.');

            if (hasPoint)
                while ((++t).isDigit())  ++numDigits;

            if (numDigits == 0)
                return false;

            auto c = *t;
            const bool hasExponent = (c == 'e' || c == 'E');

            if (hasExponent)
            {
                c = *++t;
                if (c == '+' || c == '-')  ++t;
                // An exponent letter without digits after it makes the whole test decline.
                if (! t.isDigit()) return false;
                while ((++t).isDigit()) {}
            }

            if (! (hasExponent || hasPoint)) return false;

            // t marks where the literal ends; the value itself is read from p by getDoubleValue.
            currentValue = CharacterFunctions::getDoubleValue (p);  p = t;
            return true;
        }

        bool parseOctalLiteral()
        {
            auto t = p;
            int64 v = *t - '0';
            // Example: 0755 gives 7*64 + 5*8 + 5 = 493, and a lone 0 is octal 0.
            if (v != 0) return false;  // first digit of octal must be 0

            for (;;)
            {
                auto digit = (int) (*++t - '0');
                if (isPositiveAndBelow (digit, 8))        v = v * 8 + digit;
                else if (isPositiveAndBelow (digit, 10))  location.throwError ("Decimal digit in octal constant");
                else break;
            }

            currentValue = v;  p = t;
            return true;
        }

        bool parseDecimalLiteral()
        {
            int64 v = 0;

            // Reached only for runs that start with a nonzero digit, so at least one digit is
            // read.
            for (;; ++p)
            {
                auto digit = (int) (*p - '0');
                if (isPositiveAndBelow (digit, 10))  v = v * 10 + digit;
                else break;
            }

            currentValue = v;
            return true;
        }
    };

    //==============================================================================
    struct ExpressionTreeBuilder  : private TokenIterator
    {
        // Recursive-descent parser from tokens to the tree. Precedence from loosest: assignment
        // and ?:, then && || & | ^ together, comparisons, shifts, + and -, * / and %, unary
        // operators, and factors with their suffixes.
        ExpressionTreeBuilder (const String code)  : TokenIterator (code) {}

        // Each level of nested code is a level of recursion here, and again
        // when it runs and when it is freed: deeper code is refused.
        int nesting = 0;

        struct Nested
        {
            // Statements, expressions, unary operators and factors each count one level; the
            // destructor gives the level back even when an error unwinds.
            explicit Nested (ExpressionTreeBuilder& b) : builder (b)
            {
                if (++builder.nesting > ScriptInterpreter::maxNesting)
                    builder.location.throwError ("Code nested too deeply");
            }
            ~Nested() { --builder.nesting; }
            ExpressionTreeBuilder& builder;
        };

        BlockStatement* parseStatementList()
        {
            std::unique_ptr<BlockStatement> b (new BlockStatement (location));

            // Stops at '}' or the end of text without consuming it; parseBlock matches the brace.
            while (currentType != TokenTypes::closeBrace && currentType != TokenTypes::eof)
                b->statements.add (parseStatement());

            return b.release();
        }

        void parseFunctionParamsAndBody (FunctionObject& fo)
        {
            match (TokenTypes::openParen);

            // Parameters are identifiers separated by commas; the body must be a braced block.
            while (currentType != TokenTypes::closeParen)
            {
                auto paramName = currentValue.toString();
                match (TokenTypes::identifier);
                fo.parameters.add (paramName);

                if (currentType != TokenTypes::closeParen)
                    match (TokenTypes::comma);
            }

            match (TokenTypes::closeParen);
            fo.body.reset (parseBlock());
        }

        Expression* parseExpression()
        {
            const Nested nested (*this);
            ExpPtr lhs (parseLogicOperator());

            // The branch after '?' is parsed as a whole expression.
            if (matchIf (TokenTypes::question))          return parseTernaryOperator (lhs);
            // Assignment is right-associative: the right side is parsed by parseExpression again.
            if (matchIf (TokenTypes::assign))            { ExpPtr rhs (parseExpression()); return new Assignment (location, lhs, rhs); }
            // Compound forms exist for + - * / % << and >>; each builds a SelfAssignment through
            // parseInPlaceOpExpression.
            if (matchIf (TokenTypes::plusEquals))        return parseInPlaceOpExpression<AdditionOp> (lhs);
            if (matchIf (TokenTypes::minusEquals))       return parseInPlaceOpExpression<SubtractionOp> (lhs);
            if (matchIf (TokenTypes::timesEquals))       return parseInPlaceOpExpression<MultiplyOp> (lhs);
            if (matchIf (TokenTypes::divideEquals))      return parseInPlaceOpExpression<DivideOp> (lhs);
            if (matchIf (TokenTypes::moduloEquals))      return parseInPlaceOpExpression<ModuloOp> (lhs);
            if (matchIf (TokenTypes::leftShiftEquals))   return parseInPlaceOpExpression<LeftShiftOp> (lhs);
            if (matchIf (TokenTypes::rightShiftEquals))  return parseInPlaceOpExpression<RightShiftOp> (lhs);

            return lhs.release();
        }

    private:
        void throwError (const String& err) const  { location.throwError (err); }

        template <typename OpType>
        Expression* parseInPlaceOpExpression (ExpPtr& lhs)
        {
            // The right side is a whole expression, so x += y = 2 parses as x += (y = 2).
            ExpPtr rhs (parseExpression());
            Expression* bareLHS = lhs.get(); // careful - bare pointer is deliberately aliased
            // lhs moves into the new operator node, which owns it from here on.
            return new SelfAssignment (location, bareLHS, new OpType (location, lhs, rhs));
        }

        BlockStatement* parseBlock()
        {
            match (TokenTypes::openBrace);
            // The braces' contents become one BlockStatement, which shares the enclosing frame
            // when it runs.
            std::unique_ptr<BlockStatement> b (parseStatementList());
            match (TokenTypes::closeBrace);
            return b.release();
        }

        Statement* parseStatement()
        {
            const Nested nested (*this);
            // A '{' at statement level is always a block, never an object literal.
            if (currentType == TokenTypes::openBrace)   return parseBlock();
            if (matchIf (TokenTypes::var))              return parseVar();
            if (matchIf (TokenTypes::if_))              return parseIf();
            if (matchIf (TokenTypes::while_))           return parseDoOrWhileLoop (false);
            if (matchIf (TokenTypes::do_))              return parseDoOrWhileLoop (true);
            if (matchIf (TokenTypes::for_))             return parseForLoop();
            if (matchIf (TokenTypes::return_))          return parseReturn();
            if (matchIf (TokenTypes::break_))           return new BreakStatement (location);
            if (matchIf (TokenTypes::continue_))        return new ContinueStatement (location);
            if (matchIf (TokenTypes::function))         return parseFunction();
            // A lone ';' is the empty statement.
            if (matchIf (TokenTypes::semicolon))        return new Statement (location);
            if (matchIf (TokenTypes::plusplus))         return parsePreIncDec<AdditionOp>();
            if (matchIf (TokenTypes::minusminus))       return parsePreIncDec<SubtractionOp>();

            // A statement starting with '(' or '[' is parsed as one factor with its suffixes
            // (calls, indexing, ++ or --), then must end.
            if (matchesAny (TokenTypes::openParen, TokenTypes::openBracket))
                return matchEndOfStatement (parseFactor());

            if (matchesAny (TokenTypes::identifier, TokenTypes::literal, TokenTypes::minus))
                return matchEndOfStatement (parseExpression());

            throwError ("Found " + getTokenName (currentType) + " when expecting a statement");
            return nullptr;
        }

        // The last statement of the text may omit its semicolon.
        Expression* matchEndOfStatement (Expression* ex)  { ExpPtr e (ex); if (currentType != TokenTypes::eof) match (TokenTypes::semicolon); return e.release(); }
        Expression* matchCloseParen (Expression* ex)      { ExpPtr e (ex); match (TokenTypes::closeParen); return e.release(); }

        Statement* parseIf()
        {
            std::unique_ptr<IfStatement> s (new IfStatement (location));
            match (TokenTypes::openParen);
            s->condition.reset (parseExpression());
            match (TokenTypes::closeParen);
            s->trueBranch.reset (parseStatement());
            // Without else, an empty statement fills the false branch so perform never meets a
            // null.
            s->falseBranch.reset (matchIf (TokenTypes::else_) ? parseStatement() : new Statement (location));
            return s.release();
        }

        Statement* parseReturn()
        {
            // 'return;' gives undefined; otherwise the semicolon after the value is optional.
            if (matchIf (TokenTypes::semicolon))
                return new ReturnStatement (location, new Expression (location));

            auto* r = new ReturnStatement (location, parseExpression());
            matchIf (TokenTypes::semicolon);
            return r;
        }

        Statement* parseVar()
        {
            std::unique_ptr<VarStatement> s (new VarStatement (location));
            s->name = parseIdentifier();
            s->initialiser.reset (matchIf (TokenTypes::assign) ? parseExpression() : new Expression (location));

            // var a = 1, b; becomes a block of two var statements, and the last of them must end
            // in ';'.
            if (matchIf (TokenTypes::comma))
            {
                std::unique_ptr<BlockStatement> block (new BlockStatement (location));
                block->statements.add (std::move (s));
                block->statements.add (parseVar());
                return block.release();
            }

            match (TokenTypes::semicolon);
            return s.release();
        }

        Statement* parseFunction()
        {
            Identifier name;
            // Statement-level functions must be named; the name is returned through the reference.
            auto fn = parseFunctionDefinition (name);

            if (name.isNull())
                throwError ("Functions defined at statement-level must have a name");

            // function f() {...} becomes the assignment f = <function>, run when the statement
            // runs; through UnqualifiedName::assign it lands in the current frame if f exists
            // there, else in the root.
            ExpPtr nm (new UnqualifiedName (location, name)), value (new LiteralValue (location, fn));
            return new Assignment (location, nm, value);
        }

        Statement* parseForLoop()
        {
            std::unique_ptr<LoopStatement> s (new LoopStatement (location, false));
            match (TokenTypes::openParen);
            // The initialiser is a whole statement and consumes its own ';', as in var i = 0; or i
            // = 0;.
            s->initialiser.reset (parseStatement());

            // An empty condition is true, so for (;;) loops until break or return.
            if (matchIf (TokenTypes::semicolon))
                s->condition.reset (new LiteralValue (location, true));
            else
            {
                s->condition.reset (parseExpression());
                match (TokenTypes::semicolon);
            }

            // An empty iterator becomes the empty statement.
            if (matchIf (TokenTypes::closeParen))
                s->iterator.reset (new Statement (location));
            else
            {
                s->iterator.reset (parseExpression());
                match (TokenTypes::closeParen);
            }

            s->body.reset (parseStatement());
            return s.release();
        }

        Statement* parseDoOrWhileLoop (bool isDoLoop)
        {
            std::unique_ptr<LoopStatement> s (new LoopStatement (location, isDoLoop));
            s->initialiser.reset (new Statement (location));
            s->iterator.reset (new Statement (location));

            if (isDoLoop)
            {
                // A do loop's body must be a braced block; a while loop's body may be any
                // statement.
                s->body.reset (parseBlock());
                match (TokenTypes::while_);
            }

            match (TokenTypes::openParen);
            s->condition.reset (parseExpression());
            match (TokenTypes::closeParen);

            if (! isDoLoop)
                s->body.reset (parseStatement());

            return s.release();
        }

        Identifier parseIdentifier()
        {
            Identifier i;
            // A non-identifier token makes match throw, so the empty identifier is never returned.
            if (currentType == TokenTypes::identifier)
                i = currentValue.toString();

            match (TokenTypes::identifier);
            return i;
        }

        var parseFunctionDefinition (Identifier& functionName)
        {
            // Marks the start of the function's text, before its name if it has one; the text runs
            // to the start of the token after the body.
            auto functionStart = location.location;

            if (currentType == TokenTypes::identifier)
                functionName = parseIdentifier();

            std::unique_ptr<FunctionObject> fo (new FunctionObject());
            parseFunctionParamsAndBody (*fo);
            fo->functionCode = String (functionStart, location.location);
            return var (fo.release());
        }

        Expression* parseFunctionCall (FunctionCall* call, ExpPtr& function)
        {
            std::unique_ptr<FunctionCall> s (call);
            s->object = std::move (function);
            match (TokenTypes::openParen);

            // Arguments are whole expressions separated by commas; the closing parenthesis is
            // matched by matchCloseParen.
            while (currentType != TokenTypes::closeParen)
            {
                s->arguments.add (parseExpression());
                if (currentType != TokenTypes::closeParen)
                    match (TokenTypes::comma);
            }

            return matchCloseParen (s.release());
        }

        Expression* parseSuffixes (Expression* e)
        {
            ExpPtr input (e);

            // Suffixes apply left to right by recursion: a.b[c](d) builds the dot, then the
            // subscript, then the call.
            if (matchIf (TokenTypes::dot))
                return parseSuffixes (new DotOperator (location, input, parseIdentifier()));

            if (currentType == TokenTypes::openParen)
                return parseSuffixes (parseFunctionCall (new FunctionCall (location), input));

            if (matchIf (TokenTypes::openBracket))
            {
                std::unique_ptr<ArraySubscript> s (new ArraySubscript (location));
                s->object = std::move (input);
                s->index.reset (parseExpression());
                match (TokenTypes::closeBracket);
                return parseSuffixes (s.release());
            }

            // A post-increment or decrement ends the chain: no suffix is read after it.
            if (matchIf (TokenTypes::plusplus))   return parsePostIncDec<AdditionOp> (input);
            if (matchIf (TokenTypes::minusminus)) return parsePostIncDec<SubtractionOp> (input);

            return input.release();
        }

        Expression* parseFactor()
        {
            const Nested nested (*this);
            if (currentType == TokenTypes::identifier)  return parseSuffixes (new UnqualifiedName (location, parseIdentifier()));
            if (matchIf (TokenTypes::openParen))        return parseSuffixes (matchCloseParen (parseExpression()));
            // true and false become the ints 1 and 0, so typeof true reports "number"; null
            // becomes void.
            if (matchIf (TokenTypes::true_))            return parseSuffixes (new LiteralValue (location, (int) 1));
            if (matchIf (TokenTypes::false_))           return parseSuffixes (new LiteralValue (location, (int) 0));
            if (matchIf (TokenTypes::null_))            return parseSuffixes (new LiteralValue (location, var()));
            if (matchIf (TokenTypes::undefined))        return parseSuffixes (new Expression (location));

            if (currentType == TokenTypes::literal)
            {
                var v (currentValue); skip();
                return parseSuffixes (new LiteralValue (location, v));
            }

            if (matchIf (TokenTypes::openBrace))
            {
                std::unique_ptr<ObjectDeclaration> e (new ObjectDeclaration (location));

                while (currentType != TokenTypes::closeBrace)
                {
                    auto memberName = currentValue.toString();
                    // Object literal keys are identifiers or string literals.
                    match ((currentType == TokenTypes::literal && currentValue.isString())
                             ? TokenTypes::literal : TokenTypes::identifier);
                    match (TokenTypes::colon);

                    e->names.add (memberName);
                    e->initialisers.add (parseExpression());

                    if (currentType != TokenTypes::closeBrace)
                        match (TokenTypes::comma);
                }

                match (TokenTypes::closeBrace);
                return parseSuffixes (e.release());
            }

            if (matchIf (TokenTypes::openBracket))
            {
                std::unique_ptr<ArrayDeclaration> e (new ArrayDeclaration (location));

                while (currentType != TokenTypes::closeBracket)
                {
                    e->values.add (parseExpression());

                    if (currentType != TokenTypes::closeBracket)
                        match (TokenTypes::comma);
                }

                match (TokenTypes::closeBracket);
                return parseSuffixes (e.release());
            }

            if (matchIf (TokenTypes::function))
            {
                Identifier name;
                var fn = parseFunctionDefinition (name);

                // A function literal takes no suffix here, so an immediate call needs parentheses
                // around it: (function () {...})().
                if (name.isValid())
                    throwError ("Inline functions definitions cannot have a name");

                return new LiteralValue (location, fn);
            }

            if (matchIf (TokenTypes::new_))
            {
                // new takes a dotted name and then a parenthesised argument list, which
                // parseFunctionCall requires.
                ExpPtr name (new UnqualifiedName (location, parseIdentifier()));

                while (matchIf (TokenTypes::dot))
                    name.reset (new DotOperator (location, name, parseIdentifier()));

                return parseFunctionCall (new NewOperator (location), name);
            }

            throwError ("Found " + getTokenName (currentType) + " when expecting an expression");
            return nullptr;
        }

        template <typename OpType>
        Expression* parsePreIncDec()
        {
            // ++x becomes x = x + 1, whose result is the new value; the operand is a factor.
            Expression* e = parseFactor(); // careful - bare pointer is deliberately aliased
            ExpPtr lhs (e), one (new LiteralValue (location, (int) 1));
            return new SelfAssignment (location, e, new OpType (location, lhs, one));
        }

        template <typename OpType>
        Expression* parsePostIncDec (ExpPtr& lhs)
        {
            // x++ becomes a PostAssignment, whose result is the old value.
            Expression* e = lhs.release(); // careful - bare pointer is deliberately aliased
            ExpPtr lhs2 (e), one (new LiteralValue (location, (int) 1));
            return new PostAssignment (location, e, new OpType (location, lhs2, one));
        }

        Expression* parseTypeof()
        {
            std::unique_ptr<FunctionCall> f (new FunctionCall (location));
            // typeof x becomes a call of the global name 'typeof', so it is resolved through the
            // frames like any other call.
            f->object.reset (new UnqualifiedName (location, "typeof"));
            f->arguments.add (parseUnary());
            return f.release();
        }

        Expression* parseUnary()
        {
            const Nested nested (*this);
            // -x is parsed as 0 - x.
            if (matchIf (TokenTypes::minus))       { ExpPtr a (new LiteralValue (location, (int) 0)), b (parseUnary()); return new SubtractionOp   (location, a, b); }
            // !x is parsed as 0 == x, so EqualsOp's rules decide: !0 and !undefined are true, !5
            // is false.
            if (matchIf (TokenTypes::logicalNot))  { ExpPtr a (new LiteralValue (location, (int) 0)), b (parseUnary()); return new EqualsOp        (location, a, b); }
            if (matchIf (TokenTypes::plusplus))    return parsePreIncDec<AdditionOp>();
            if (matchIf (TokenTypes::minusminus))  return parsePreIncDec<SubtractionOp>();
            if (matchIf (TokenTypes::typeof_))     return parseTypeof();

            return parseFactor();
        }

        Expression* parseMultiplyDivide()
        {
            ExpPtr a (parseUnary());

            for (;;)
            {
                // Left-associative: 8 / 2 / 2 is (8 / 2) / 2, which is 2.
                if (matchIf (TokenTypes::times))        { ExpPtr b (parseUnary()); a.reset (new MultiplyOp (location, a, b)); }
                else if (matchIf (TokenTypes::divide))  { ExpPtr b (parseUnary()); a.reset (new DivideOp   (location, a, b)); }
                else if (matchIf (TokenTypes::modulo))  { ExpPtr b (parseUnary()); a.reset (new ModuloOp   (location, a, b)); }
                else break;
            }

            return a.release();
        }

        Expression* parseAdditionSubtraction()
        {
            ExpPtr a (parseMultiplyDivide());

            for (;;)
            {
                if (matchIf (TokenTypes::plus))            { ExpPtr b (parseMultiplyDivide()); a.reset (new AdditionOp    (location, a, b)); }
                else if (matchIf (TokenTypes::minus))      { ExpPtr b (parseMultiplyDivide()); a.reset (new SubtractionOp (location, a, b)); }
                else break;
            }

            return a.release();
        }

        Expression* parseShiftOperator()
        {
            ExpPtr a (parseAdditionSubtraction());

            for (;;)
            {
                if (matchIf (TokenTypes::leftShift))                { ExpPtr b (parseExpression()); a.reset (new LeftShiftOp          (location, a, b)); }
                else if (matchIf (TokenTypes::rightShift))          { ExpPtr b (parseExpression()); a.reset (new RightShiftOp         (location, a, b)); }
                else if (matchIf (TokenTypes::rightShiftUnsigned))  { ExpPtr b (parseExpression()); a.reset (new RightShiftUnsignedOp (location, a, b)); }
                else break;
            }

            return a.release();
        }

        Expression* parseComparator()
        {
            ExpPtr a (parseShiftOperator());

            for (;;)
            {
                // All comparisons share one left-associative level: 1 < 2 == 1 is (1 < 2) == 1.
                if (matchIf (TokenTypes::equals))                  { ExpPtr b (parseShiftOperator()); a.reset (new EqualsOp             (location, a, b)); }
                else if (matchIf (TokenTypes::notEquals))          { ExpPtr b (parseShiftOperator()); a.reset (new NotEqualsOp          (location, a, b)); }
                else if (matchIf (TokenTypes::typeEquals))         { ExpPtr b (parseShiftOperator()); a.reset (new TypeEqualsOp         (location, a, b)); }
                else if (matchIf (TokenTypes::typeNotEquals))      { ExpPtr b (parseShiftOperator()); a.reset (new TypeNotEqualsOp      (location, a, b)); }
                else if (matchIf (TokenTypes::lessThan))           { ExpPtr b (parseShiftOperator()); a.reset (new LessThanOp           (location, a, b)); }
                else if (matchIf (TokenTypes::lessThanOrEqual))    { ExpPtr b (parseShiftOperator()); a.reset (new LessThanOrEqualOp    (location, a, b)); }
                else if (matchIf (TokenTypes::greaterThan))        { ExpPtr b (parseShiftOperator()); a.reset (new GreaterThanOp        (location, a, b)); }
                else if (matchIf (TokenTypes::greaterThanOrEqual)) { ExpPtr b (parseShiftOperator()); a.reset (new GreaterThanOrEqualOp (location, a, b)); }
                else break;
            }

            return a.release();
        }

        Expression* parseLogicOperator()
        {
            ExpPtr a (parseComparator());

            for (;;)
            {
                // && || & | and ^ share one left-associative level: a || b && c is (a || b) && c.
                if (matchIf (TokenTypes::logicalAnd))       { ExpPtr b (parseComparator()); a.reset (new LogicalAndOp (location, a, b)); }
                else if (matchIf (TokenTypes::logicalOr))   { ExpPtr b (parseComparator()); a.reset (new LogicalOrOp  (location, a, b)); }
                else if (matchIf (TokenTypes::bitwiseAnd))  { ExpPtr b (parseComparator()); a.reset (new BitwiseAndOp (location, a, b)); }
                else if (matchIf (TokenTypes::bitwiseOr))   { ExpPtr b (parseComparator()); a.reset (new BitwiseOrOp  (location, a, b)); }
                else if (matchIf (TokenTypes::bitwiseXor))  { ExpPtr b (parseComparator()); a.reset (new BitwiseXorOp (location, a, b)); }
                else break;
            }

            return a.release();
        }

        Expression* parseTernaryOperator (ExpPtr& condition)
        {
            std::unique_ptr<ConditionalOp> e (new ConditionalOp (location));
            e->condition = std::move (condition);
            // Both branches are whole expressions, so an assignment may appear in either.
            e->trueBranch.reset (parseExpression());
            match (TokenTypes::colon);
            e->falseBranch.reset (parseExpression());
            return e.release();
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpressionTreeBuilder)
    };

    //==============================================================================
    static var get (Args a, int index) noexcept            { return index < a.numArguments ? a.arguments[index] : var(); }
    // True for int or int64 arguments; a missing argument is void and so is not an int.
    static bool isInt (Args a, int index) noexcept         { return get (a, index).isInt() || get (a, index).isInt64(); }
    // Conversions follow var's own; a missing argument gives 0, or empty text in getString.
    static int getInt (Args a, int index) noexcept         { return get (a, index); }
    static double getDouble (Args a, int index) noexcept   { return get (a, index); }
    static String getString (Args a, int index) noexcept   { return get (a, index).toString(); }

    //==============================================================================
    struct ObjectClass  : public DynamicObject
    {
        ObjectClass()
        {
            // The methods here are the last fallback of findFunctionCall, so every value can call
            // them.
            setMethod ("dump",  dump);
            setMethod ("clone", cloneFn);
        }

        static Identifier getClassName()            { static const Identifier i ("Object"); return i; }
        // Writes the JSON of thisObject to the debug output; DBG expands to nothing in release
        // builds, so a is then unused.
        static var dump  ([[maybe_unused]] Args a)  { checkWalkable (a.thisObject, "dump"); DBG (JSON::toString (a.thisObject)); return var::undefined(); }
        // The walk check comes first because cloning recurses through the value.
        static var cloneFn (Args a)                 { checkWalkable (a.thisObject, "clone"); return a.thisObject.clone(); }
    };

    //==============================================================================
    struct ArrayClass  : public DynamicObject
    {
        ArrayClass()
        {
            setMethod ("contains", contains);
            setMethod ("remove",   remove);
            setMethod ("join",     join);
            setMethod ("push",     push);
            setMethod ("splice",   splice);
            setMethod ("indexOf",  indexOf);
        }

        static Identifier getClassName()   { static const Identifier i ("Array"); return i; }

        static var contains (Args a)
        {
            // Compares with equalValues, so nested arrays match by content.
            if (auto* array = a.thisObject.getArray())
                for (auto& element : *array)
                    if (equalValues (element, get (a, 0)))
                        return true;

            return false;
        }

        static var remove (Args a)
        {
            // Removes every equal element, walking backwards so each removal leaves the unvisited
            // indices in place.
            if (auto* array = a.thisObject.getArray())
                for (int i = array->size(); --i >= 0;)
                    if (equalValues (array->getReference (i), get (a, 0)))
                        array->remove (i);

            return var::undefined();
        }

        static var join (Args a)
        {
            StringArray strings;

            if (auto* array = a.thisObject.getArray())
                for (auto& v : *array)
                    strings.add (v.toString());

            // A missing separator joins with nothing between the items.
            return strings.joinIntoString (getString (a, 0));
        }

        static var push (Args a)
        {
            if (auto* array = a.thisObject.getArray())
            {
                // Appends all arguments in order and returns the new length.
                for (int i = 0; i < a.numArguments; ++i)
                    array->add (a.arguments[i]);

                return array->size();
            }

            return var::undefined();
        }

        static var splice (Args a)
        {
            if (auto* array = a.thisObject.getArray())
            {
                auto arraySize = array->size();
                // Example: [a,b,c,d].splice(-3, 2, x) starts at 4 - 3 = 1, removes b and c,
                // inserts x at 1, leaves [a,x,d] and returns [b,c].
                int start = get (a, 0);

                if (start < 0)
                    start = jmax (0, arraySize + start);
                else if (start > arraySize)
                    start = arraySize;

                // Without a count everything from start to the end is removed; a given count is
                // clamped to what remains.
                const int num = a.numArguments > 1 ? jlimit (0, arraySize - start, getInt (a, 1))
                                                   : arraySize - start;

                Array<var> itemsRemoved;
                itemsRemoved.ensureStorageAllocated (num);

                for (int i = 0; i < num; ++i)
                    itemsRemoved.add (array->getReference (start + i));

                array->removeRange (start, num);

                for (int i = 2; i < a.numArguments; ++i)
                    array->insert (start++, get (a, i));

                // std::move() needed here for older compilers
                JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wredundant-move")
                return std::move (itemsRemoved);
                JUCE_END_IGNORE_WARNINGS_GCC_LIKE
            }

            return var::undefined();
        }

        static var indexOf (Args a)
        {
            if (auto* array = a.thisObject.getArray())
            {
                auto target = get (a, 0);

                // An optional second argument gives the index where the search starts.
                for (int i = (a.numArguments > 1 ? getInt (a, 1) : 0); i < array->size(); ++i)
                    if (equalValues (array->getReference (i), target))
                        return i;
            }

            return -1;
        }
    };

    //==============================================================================
    struct StringClass  : public DynamicObject
    {
        StringClass()
        {
            setMethod ("substring",     substring);
            setMethod ("indexOf",       indexOf);
            setMethod ("charAt",        charAt);
            setMethod ("charCodeAt",    charCodeAt);
            setMethod ("fromCharCode",  fromCharCode);
            setMethod ("split",         split);
        }

        static Identifier getClassName()  { static const Identifier i ("String"); return i; }

        // Makes a one-character string from the code.
        static var fromCharCode (Args a)  { return String::charToString (static_cast<juce_wchar> (getInt (a, 0))); }
        static var substring (Args a)     { return a.thisObject.toString().substring (getInt (a, 0), getInt (a, 1)); }
        static var indexOf (Args a)       { return a.thisObject.toString().indexOf (getString (a, 0)); }
        // Gives the code of the character at the index.
        static var charCodeAt (Args a)    { return (int) a.thisObject.toString() [getInt (a, 0)]; }
        static var charAt (Args a)        { int p = getInt (a, 0); return a.thisObject.toString().substring (p, p + 1); }

        static var split (Args a)
        {
            auto str = a.thisObject.toString();
            auto sep = getString (a, 0);
            StringArray strings;

            // Only the separator's first character is used; an empty separator splits the text
            // into single characters.
            if (sep.isNotEmpty())
                strings.addTokens (str, sep.substring (0, 1), {});
            else // special-case for empty separator: split all chars separately
                for (auto pos = str.getCharPointer(); ! pos.isEmpty(); ++pos)
                    strings.add (String::charToString (*pos));

            // var's append turns this void value into an array on the first piece.
            var array;

            for (auto& s : strings)
                array.append (s);

            return array;
        }
    };

    //==============================================================================
    struct MathClass  : public DynamicObject
    {
        MathClass()
        {
            setMethod ("abs",       Math_abs);              setMethod ("round",     Math_round);
            setMethod ("random",    Math_random);           setMethod ("randInt",   Math_randInt);
            setMethod ("min",       Math_min);              setMethod ("max",       Math_max);
            setMethod ("range",     Math_range);            setMethod ("sign",      Math_sign);
            setMethod ("toDegrees", Math_toDegrees);        setMethod ("toRadians", Math_toRadians);
            setMethod ("sin",       Math_sin);              setMethod ("asin",      Math_asin);
            setMethod ("sinh",      Math_sinh);             setMethod ("asinh",     Math_asinh);
            setMethod ("cos",       Math_cos);              setMethod ("acos",      Math_acos);
            setMethod ("cosh",      Math_cosh);             setMethod ("acosh",     Math_acosh);
            setMethod ("tan",       Math_tan);              setMethod ("atan",      Math_atan);
            setMethod ("tanh",      Math_tanh);             setMethod ("atanh",     Math_atanh);
            setMethod ("log",       Math_log);              setMethod ("log10",     Math_log10);
            setMethod ("exp",       Math_exp);              setMethod ("pow",       Math_pow);
            setMethod ("sqr",       Math_sqr);              setMethod ("sqrt",      Math_sqrt);
            setMethod ("ceil",      Math_ceil);             setMethod ("floor",     Math_floor);

            setProperty ("PI",      MathConstants<double>::pi);
            setProperty ("E",       MathConstants<double>::euler);
            setProperty ("SQRT2",   MathConstants<double>::sqrt2);
            setProperty ("SQRT1_2", std::sqrt (0.5));
            setProperty ("LN2",     std::log (2.0));
            setProperty ("LN10",    std::log (10.0));
            setProperty ("LOG2E",   std::log (MathConstants<double>::euler) / std::log (2.0));
            setProperty ("LOG10E",  std::log (MathConstants<double>::euler) / std::log (10.0));
        }

        static var Math_random    (Args)   { return Random::getSystemRandom().nextDouble(); }
        // The result lies from the first argument up to, but not including, the second.
        static var Math_randInt   (Args a) { return Random::getSystemRandom().nextInt (Range<int> (getInt (a, 0), getInt (a, 1))); }
        // Int arguments keep an int result; anything else goes through double, so a string
        // argument is converted.
        static var Math_abs       (Args a) { return isInt (a, 0) ? var (std::abs   (getInt (a, 0))) : var (std::abs   (getDouble (a, 0))); }
        static var Math_round     (Args a) { return isInt (a, 0) ? var (roundToInt (getInt (a, 0))) : var (roundToInt (getDouble (a, 0))); }
        static var Math_sign      (Args a) { return isInt (a, 0) ? var (sign       (getInt (a, 0))) : var (sign       (getDouble (a, 0))); }
        // Math.range(x, lo, hi) clamps x into [lo, hi], as ints when x is an int.
        static var Math_range     (Args a) { return isInt (a, 0) ? var (jlimit (getInt (a, 1), getInt (a, 2), getInt (a, 0))) : var (jlimit (getDouble (a, 1), getDouble (a, 2), getDouble (a, 0))); }
        // Ints only when both arguments are ints; otherwise doubles, so min(1, 2.5) is 1 as a
        // double.
        static var Math_min       (Args a) { return (isInt (a, 0) && isInt (a, 1)) ? var (jmin (getInt (a, 0), getInt (a, 1))) : var (jmin (getDouble (a, 0), getDouble (a, 1))); }
        static var Math_max       (Args a) { return (isInt (a, 0) && isInt (a, 1)) ? var (jmax (getInt (a, 0), getInt (a, 1))) : var (jmax (getDouble (a, 0), getDouble (a, 1))); }
        static var Math_toDegrees (Args a) { return radiansToDegrees (getDouble (a, 0)); }
        static var Math_toRadians (Args a) { return degreesToRadians (getDouble (a, 0)); }
        static var Math_sin       (Args a) { return std::sin   (getDouble (a, 0)); }
        static var Math_asin      (Args a) { return std::asin  (getDouble (a, 0)); }
        static var Math_cos       (Args a) { return std::cos   (getDouble (a, 0)); }
        static var Math_acos      (Args a) { return std::acos  (getDouble (a, 0)); }
        static var Math_sinh      (Args a) { return std::sinh  (getDouble (a, 0)); }
        static var Math_cosh      (Args a) { return std::cosh  (getDouble (a, 0)); }
        static var Math_tan       (Args a) { return std::tan   (getDouble (a, 0)); }
        static var Math_tanh      (Args a) { return std::tanh  (getDouble (a, 0)); }
        static var Math_atan      (Args a) { return std::atan  (getDouble (a, 0)); }
        static var Math_log       (Args a) { return std::log   (getDouble (a, 0)); }
        static var Math_log10     (Args a) { return std::log10 (getDouble (a, 0)); }
        static var Math_exp       (Args a) { return std::exp   (getDouble (a, 0)); }
        static var Math_pow       (Args a) { return std::pow   (getDouble (a, 0), getDouble (a, 1)); }
        // The square, x times x.
        static var Math_sqr       (Args a) { return square (getDouble (a, 0)); }
        static var Math_sqrt      (Args a) { return std::sqrt  (getDouble (a, 0)); }
        static var Math_ceil      (Args a) { return std::ceil  (getDouble (a, 0)); }
        static var Math_floor     (Args a) { return std::floor (getDouble (a, 0)); }

        // We can't use the std namespace equivalents of these functions without breaking
        // compatibility with older versions of OS X.
        static var Math_asinh     (Args a) { return asinh (getDouble (a, 0)); }
        static var Math_acosh     (Args a) { return acosh (getDouble (a, 0)); }
        static var Math_atanh     (Args a) { return atanh (getDouble (a, 0)); }

        static Identifier getClassName()   { static const Identifier i ("Math"); return i; }
        // Returns -1, 0 or 1 in the argument's type.
        template <typename Type> static Type sign (Type n) noexcept  { return n > 0 ? (Type) 1 : (n < 0 ? (Type) -1 : 0); }
    };

    //==============================================================================
    struct JSONClass  : public DynamicObject
    {
        JSONClass()                        { setMethod ("stringify", stringify); }
        static Identifier getClassName()   { static const Identifier i ("JSON"); return i; }
        // The value is walk-checked before it is converted.
        static var stringify (Args a)      { checkWalkable (get (a, 0), "JSON.stringify"); return JSON::toString (get (a, 0)); }
    };

    //==============================================================================
    struct IntegerClass  : public DynamicObject
    {
        IntegerClass()                     { setMethod ("parseInt",  parseInt); }
        static Identifier getClassName()   { static const Identifier i ("Integer"); return i; }

        static var parseInt (Args a)
        {
            // After trimming: a "0x" prefix reads hex, another leading 0 reads octal through
            // getOctalValue, else decimal with the leading digits only. Example: "0x1F" gives 31,
            // "017" gives 15, "42abc" gives 42.
            auto s = getString (a, 0).trim();

            return s[0] == '0' ? (s[1] == 'x' ? s.substring(2).getHexValue64() : getOctalValue (s))
                               : s.getLargeIntValue();
        }
    };

    //==============================================================================
    static var trace (Args a)        { checkWalkable (a.thisObject, "trace"); Logger::outputDebugString (JSON::toString (a.thisObject)); return var::undefined(); }
    // Code of the first character of the argument's text; empty text gives 0.
    static var charToInt (Args a)    { return (int) (getString (a, 0)[0]); }
    // Text is converted by var's conversion to double.
    static var parseFloat (Args a)   { return getDouble (a, 0); }

    static var typeof_internal (Args a)
    {
        var v (get (a, 0));

        // A missing argument or null reports "void"; booleans report "number"; built-in methods
        // count as functions.
        if (v.isVoid())                      return "void";
        if (v.isString())                    return "string";
        if (isNumeric (v))                   return "number";
        if (isFunction (v) || v.isMethod())  return "function";
        if (v.isObject())                    return "object";

        return "undefined";
    }

    static var exec (Args a)
    {
        // Runs the text as a program in the global frame, under the deadline and memory baseline
        // of the run that called it; nothing happens unless called from global code.
        if (auto* root = dynamic_cast<RootObject*> (a.thisObject.getObject()))
            root->execute (getString (a, 0));

        return var::undefined();
    }

    static var eval (Args a)
    {
        // Returns the value of one expression, on the same terms as exec.
        if (auto* root = dynamic_cast<RootObject*> (a.thisObject.getObject()))
            return root->evaluate (getString (a, 0));

        return var::undefined();
    }
};

//==============================================================================
ScriptInterpreter::ScriptInterpreter()  : maximumExecutionTime (15.0), root (new RootObject())
{
    // Each class becomes a root property under its name, where findRootClassProperty looks for it
    // and where scripts reach it, e.g. Math.sin.
    registerNativeObject (RootObject::ObjectClass  ::getClassName(),  new RootObject::ObjectClass());
    registerNativeObject (RootObject::ArrayClass   ::getClassName(),  new RootObject::ArrayClass());
    registerNativeObject (RootObject::StringClass  ::getClassName(),  new RootObject::StringClass());
    registerNativeObject (RootObject::MathClass    ::getClassName(),  new RootObject::MathClass());
    registerNativeObject (RootObject::JSONClass    ::getClassName(),  new RootObject::JSONClass());
    registerNativeObject (RootObject::IntegerClass ::getClassName(),  new RootObject::IntegerClass());
}

ScriptInterpreter::~ScriptInterpreter()
{
    // Breaks the graph below the root before the root goes, so long chains and reference cycles
    // built by scripts are freed without deep recursion.
    dismantle (*root);
}

void ScriptInterpreter::prepareTimeout() const noexcept
{
    // Called at the start of each public entry: the deadline becomes now plus
    // maximumExecutionTime, which the constructor sets to 15 seconds.
    root->timeout = Time::getCurrentTime() + maximumExecutionTime;
    // The memory baseline is taken now, so only what this call adds counts toward the budget.
    root->memoryAtStart = memoryInUse();
    // Zero makes the first budget check ask the allocator at once rather than wait out a period
    // left from an earlier call.
    root->lastMemoryLook = 0;
}
// The zero Time is always past, so the next checkTimeOut throws "Interrupted".
void ScriptInterpreter::stop() noexcept                   { root->timeout = {}; }

void ScriptInterpreter::registerNativeObject (const Identifier& name, DynamicObject* object)
{
    // Replaces any earlier property of that name; the root keeps a reference to the object.
    root->setProperty (name, object);
}

Result ScriptInterpreter::execute (const String& code)
{
    try
    {
        prepareTimeout();
        // Whatever the script set in the root before an error stays there for later calls.
        root->execute (code);
    }
    catch (String& error)
    {
        // A thrown String becomes the failed Result's message.
        return Result::fail (error);
    }

    return Result::ok();
}

var ScriptInterpreter::evaluate (const String& code, Result* result)
{
    try
    {
        prepareTimeout();
        // Set to ok first; a failure below overwrites it.
        if (result != nullptr) *result = Result::ok();
        return root->evaluate (code);
    }
    catch (String& error)
    {
        if (result != nullptr) *result = Result::fail (error);
    }

    // On error the value is undefined.
    return var::undefined();
}

var ScriptInterpreter::callFunction (const Identifier& function, const var::NativeFunctionArgs& args, Result* result)
{
    auto returnVal = var::undefined();

    try
    {
        prepareTimeout();
        if (result != nullptr) *result = Result::ok();
        // Looks the function up by name from the root's frame; when none is found, result stays ok
        // and undefined is returned.
        RootObject::Scope ({}, *root, *root).findAndInvokeMethod (function, args, returnVal);
    }
    catch (String& error)
    {
        if (result != nullptr) *result = Result::fail (error);
    }

    return returnVal;
}

var ScriptInterpreter::callFunctionObject (DynamicObject* objectScope, const var& functionObject,
                                          const var::NativeFunctionArgs& args, Result* result)
{
    auto returnVal = var::undefined();

    try
    {
        prepareTimeout();
        if (result != nullptr) *result = Result::ok();
        RootObject::Scope rootScope ({}, *root, *root);
        // objectScope becomes the frame between the root and the function's own frame;
        // invokeMethod runs the function only when args.thisObject is null or objectScope.
        RootObject::Scope (&rootScope, *root, DynamicObject::Ptr (objectScope))
            .invokeMethod (functionObject, args, returnVal);
    }
    catch (String& error)
    {
        if (result != nullptr) *result = Result::fail (error);
    }

    return returnVal;
}

const NamedValueSet& ScriptInterpreter::getRootObjectProperties() const noexcept
{
    // Read access to the globals, including the registered classes.
    return root->getProperties();
}

JUCE_END_IGNORE_WARNINGS_MSVC

