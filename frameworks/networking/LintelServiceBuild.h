#pragma once

class VQServiceBuild;

// The build of the service request client inside this framework: its own
// process-wide session flag, the waiting lines of session creation, and header
// values redacted in log lines.
VQServiceBuild& lintelServiceBuild();
