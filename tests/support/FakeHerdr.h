#pragma once

#include <map>
#include <string>
#include <vector>

namespace velquin::test {

// A private copy of the fake herdr tool for one test: an executable named "herdr" in a folder of
// its own under /tmp, which runs tests/support/fake-herdr with this object's switches and logs
// every call to a file of its own. Its path can be handed to anything that runs herdr, put on a
// PATH, or reached over ssh; no environment variable of the test process is touched.
//
// Switches (see the script for their effect): set("FAKE_HERDR_EXIT", "3"), ... A switch applies
// to every later call until unset.
class FakeHerdr {
public:
    // Throws std::runtime_error when the folder or the executable cannot be made.
    FakeHerdr();
    // Removes the folder and everything in it.
    ~FakeHerdr();
    FakeHerdr(const FakeHerdr &) = delete;
    FakeHerdr &operator=(const FakeHerdr &) = delete;

    // The executable named "herdr".
    const std::string &path() const { return m_path; }
    // Its folder (for a PATH entry).
    const std::string &folder() const { return m_folder; }
    // The shared script itself, for tests that set its switches through the environment.
    static std::string scriptPath();

    void set(const std::string &variable, const std::string &value);
    void unset(const std::string &variable);

    // Shorthands for the switches.
    void setExitStatus(int status) { set("FAKE_HERDR_EXIT", std::to_string(status)); }
    void setStandardError(const std::string &text) { set("FAKE_HERDR_STDERR", text); }
    void setOutput(const std::string &text) { set("FAKE_HERDR_OUTPUT", text); }
    void setHang(bool ignoreTerminate) { set("FAKE_HERDR_HANG", ignoreTerminate ? "ignore-term" : "1"); }
    // Only calls with this argument hang.
    void setHangOnly(const std::string &argument) { set("FAKE_HERDR_HANG_ONLY", argument); }
    void setSessionsJSON(const std::string &json) { set("FAKE_HERDR_SESSIONS_JSON", json); }
    void setStatusJSON(const std::string &json) { set("FAKE_HERDR_STATUS_JSON", json); }
    void setIntegrations(const std::string &lines) { set("FAKE_HERDR_INTEGRATIONS", lines); }
    void setExplainJSON(const std::string &json) { set("FAKE_HERDR_EXPLAIN_JSON", json); }

    // Every call recorded whole so far, oldest first: its arguments without the program name.
    std::vector<std::vector<std::string>> calls() const;
    // Reads a log the script wrote through FAKE_HERDR_LOG, without a last record still being
    // written; throws std::runtime_error on a log it did not write.
    static std::vector<std::vector<std::string>> readLog(const std::string &logPath);

private:
    void writeSwitches() const;

    std::string m_folder;
    std::string m_path;
    std::string m_logPath;
    std::map<std::string, std::string> m_switches;
};

// `text` as one word for /bin/sh: single-quoted, each ' written as '\''.
std::string shellQuoted(const std::string &text);

} // namespace velquin::test
