#pragma once

// A job that owns the script cancel flag (raScriptCancelFlag) while it runs: a report's
// generation, a code module's job, a runner's time limit. Opening the outermost job of a
// thread clears the flag, so what sets it afterwards (the job's Cancel button, its time
// limit) belongs to that job and stops whatever the job compiles or runs, at whatever moment
// it came. Outside every job a flag found set when a compile starts is a cancelled job's,
// left over (a preview's Cancel), and does not stop it (the designer's code editor).

class RaScriptCancelJob {
public:
    /// Opens a job on this thread; the outermost one clears the flag (an inner one leaves it:
    /// a cancel of the outer job stands).
    RaScriptCancelJob();
    ~RaScriptCancelJob();
    RaScriptCancelJob(const RaScriptCancelJob&) = delete;
    RaScriptCancelJob& operator=(const RaScriptCancelJob&) = delete;
};

/// Whether a job is open on this thread: the cancel flag, when set, is this job's own.
bool raScriptCancelJobOpen();
