// scripted_server.h - a small line server of the tests' own, for the
// refusals and faults that real servers do not show on request.  It serves
// one connection from a thread: sends the greeting, then hands every
// command line to the script, which answers it (and may read a message
// text after it).  Every command is recorded.

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fetcher/socket.h"

namespace qvtest {

class ScriptedServer {
  public:
    // What the script does with a command: answer it and go on, or end the
    // session (closing the connection, as a dropped line does).
    enum Next { Continue, Hangup };
    using Script = std::function<Next(ScriptedServer &server, const std::string &command)>;

    ScriptedServer(std::string greeting, Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    int Port() const { return listener_.LocalPort(); }
    void Start();
    // Waits for the session to end.
    void Join();

    // For the script: sends text as it is.
    void Send(const std::string &text);
    // Reads a dot-terminated text (after DATA or POST) as received, the
    // terminating ".\r\n" excluded; false when the connection ended first.
    bool ReadText(std::string &text);

    // Command lines received, without their line ends.
    std::vector<std::string> commands;
    // Texts received by ReadText, in order.
    std::vector<std::string> texts;

  private:
    void Serve();

    std::string greeting_;
    Script script_;
    qv::Socket listener_;
    std::unique_ptr<qv::Socket> conn_;
    std::thread thread_;
};

// A text as it goes over the wire: CR LF line ends, dot-stuffed.
std::string WireText(const std::string &text);

}  // namespace qvtest
