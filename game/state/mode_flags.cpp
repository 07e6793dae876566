/*
 * Registers the menu's free-mode switch as a run static.
 */
#include "state/mode_flags.h"

#include "platform/core/run_statics.h"

ENGINE_RUN_STATIC(ModeFlags::freeModeActive);
