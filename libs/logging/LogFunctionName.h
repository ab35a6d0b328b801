#pragma once

// Names the enclosing function (or closure) for the log macros of the
// application, the agent and the networking framework. Function names in log
// lines are the system's own texts, so they are written out literally
// ("-[TSSAppDelegate setUpLogging]", "-[X y:]_block_invoke"), never taken
// from the compiler. Declare it once at the top of a function; a closure
// that logs under its own name declares it again inside.
#define TAV_LOG_FUNCTION(name) [[maybe_unused]] static constexpr const char tavLogFunctionName[] = name
