#pragma once
// Runs a job on a pool or queue thread so that no exception leaves the thread: what is
// thrown is logged with the job's context and the thread goes on.
#include <exception>
#include <string>

namespace TaskDetail {

// Logs `<owner>: <kind> "<name>" threw an exception (<message>); going on` (no name part
// when the name is empty).
void ReportEscapedException(const std::string& owner, const char* kind, const std::string& name,
                            const char* message);

// True when `job` returned normally.
template <class Job>
bool RunGuarded(Job&& job, const std::string& owner, const char* kind, const std::string& name = {}) {
    try {
        job();
        return true;
    } catch (const std::exception& error) {
        ReportEscapedException(owner, kind, name, error.what());
    } catch (...) {
        ReportEscapedException(owner, kind, name, "unknown exception");
    }
    return false;
}

}  // namespace TaskDetail
