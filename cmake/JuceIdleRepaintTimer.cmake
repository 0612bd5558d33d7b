# On X11, JUCE paints each window from a timer that runs as long as the
# window exists: 100 times a second where the display gives no refresh rate
# (as under Xvfb), 60 on a usual screen, each time waking the timer thread
# and the message thread although nothing is to be drawn. Velka compiles a
# copy of the module in which that timer stops once the window has nothing
# left to draw (its last paint has reached the server) and starts again with
# the next repaint. The window then keeps its paint image, which JUCE would
# let go after 3 s without a paint. Nothing else changes.
set(velkaGuiSource ${JUCE_MODULES_DIR}/juce_gui_basics)
set(velkaGuiCopy ${CMAKE_BINARY_DIR}/juce-idle-repaint/juce_gui_basics)
set(velkaWindowing ${velkaGuiCopy}/native/juce_linux_Windowing.cpp)

# Copies keep their times, and the changed file is written only when its
# text differs, so that a new configure compiles nothing again.
file(COPY ${velkaGuiSource}/ DESTINATION ${velkaGuiCopy}
     PATTERN juce_linux_Windowing.cpp EXCLUDE)
file(READ ${velkaGuiSource}/native/juce_linux_Windowing.cpp velkaText)

function(velka_replace_once before after)
  string(FIND "${velkaText}" "${before}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JuceIdleRepaintTimer: this JUCE's juce_linux_Windowing.cpp differs from 7.0.5")
  endif()
  string(REPLACE "${before}" "${after}" replaced "${velkaText}")
  set(velkaText "${replaced}" PARENT_SCOPE)
endfunction()

velka_replace_once(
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
velka_replace_once(
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
"
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
")
velka_replace_once(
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

file(WRITE ${velkaWindowing}.new "${velkaText}")
file(COPY_FILE ${velkaWindowing}.new ${velkaWindowing} ONLY_IF_DIFFERENT)
file(REMOVE ${velkaWindowing}.new)
set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES ${velkaGuiCopy}/juce_gui_basics.cpp)
