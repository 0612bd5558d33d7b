# Two timers of JUCE's X11 windowing keep an idle program waking the timer
# thread and the message thread many times a second. Velka compiles a copy of
# juce_gui_basics with them changed; nothing else differs.
#
# - Each window is painted from a timer that runs as long as the window
#   exists: 100 times a second where the display gives no refresh rate (as
#   under Xvfb), 60 on a usual screen. Here it stops once the window has
#   nothing left to do: no region to paint and no paint awaiting the
#   server's word that it is done; the next repaint starts it again. The
#   window keeps its paint image (JUCE would let it go 3 s after the last
#   paint, from this timer). Stopping while a paint still awaited the
#   server left a window resized from outside unpainted now and then, so
#   each paint waits for the server's word at once (one round trip)
#   instead of the timer looking for it again 10 ms later: one tick per
#   change, where there were two or three.
# - While any text editor exists (the status lines always do), a desktop
#   timer asks the X server for the pointer position every 100 ms, and every
#   20 ms while the pointer moves, to send made-up mouse moves to global mouse
#   listeners when the pointer is outside every window (and asks once more
#   on every mouse event). Velka has no listener that needs them, so the
#   timer is not started; real mouse events still reach every listener.
set(velkaGuiSource ${JUCE_MODULES_DIR}/juce_gui_basics)
set(velkaGuiCopy ${CMAKE_BINARY_DIR}/juce-idle-timers/juce_gui_basics)
set(velkaPatchedFiles native/juce_linux_Windowing.cpp desktop/juce_Desktop.cpp)

# Copies keep their times, and a changed file is written only when its text
# differs, so that a new configure compiles nothing again.
set(velkaExcludes)
foreach(path ${velkaPatchedFiles})
  get_filename_component(name ${path} NAME)
  list(APPEND velkaExcludes PATTERN ${name} EXCLUDE)
endforeach()
file(COPY ${velkaGuiSource}/ DESTINATION ${velkaGuiCopy} ${velkaExcludes})

# A patched file is read, changed by replacements of one text each (a text
# not found stops the configure, as in another JUCE) and written.
function(velka_juce_patch_begin path)
  file(READ ${velkaGuiSource}/${path} text)
  set(velkaPatchPath ${path} PARENT_SCOPE)
  set(velkaPatchText "${text}" PARENT_SCOPE)
endfunction()

function(velka_juce_replace before after)
  string(FIND "${velkaPatchText}" "${before}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JuceIdleTimers: ${velkaPatchPath} of this JUCE differs from 7.0.5")
  endif()
  string(REPLACE "${before}" "${after}" text "${velkaPatchText}")
  set(velkaPatchText "${text}" PARENT_SCOPE)
endfunction()

function(velka_juce_patch_end)
  velka_write_if_different(${velkaGuiCopy}/${velkaPatchPath} "${velkaPatchText}")
endfunction()

velka_juce_patch_begin(native/juce_linux_Windowing.cpp)
velka_juce_replace(
"        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }
"
"        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        bool hasNothingToDo() const
        {
            return regionsNeedingRepaint.isEmpty()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }
")
velka_juce_replace(
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
"
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
")
velka_juce_replace(
"            if (! regionsNeedingRepaint.isEmpty())
                performAnyPendingRepaintsNow();
            else if"
"            if (! regionsNeedingRepaint.isEmpty())
            {
                performAnyPendingRepaintsNow();
                {
                    XWindowSystemUtilities::ScopedXLock xLock;
                    X11Symbols::getInstance()->xSync (XWindowSystem::getInstance()->getDisplay(), False);
                }
                XWindowSystem::getInstance()->processPendingPaintsForWindow (peer.windowH);
            }
            else if")
velka_juce_replace(
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        if (repainter != nullptr && repainter->hasNothingToDo() && vBlankListeners.isEmpty())
            vBlankManager.stopTimer();
    }
")
velka_juce_patch_end()

velka_juce_patch_begin(desktop/juce_Desktop.cpp)
velka_juce_replace(
"    if (mouseListeners.size() == 0)
        stopTimer();
    else
        startTimer (100);

    lastFakeMouseMove = getMousePositionFloat();
"
"    stopTimer();
")
velka_juce_patch_end()

set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES ${velkaGuiCopy}/juce_gui_basics.cpp)
