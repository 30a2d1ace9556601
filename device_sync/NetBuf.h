#pragma once

#include "StopSignal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// How long the client waits for the network; the defaults are the companion protocol's.
struct FtpTimeouts {
    int connectMs = 10000; // making the control connection
    int ioMs = 15000;      // each read or write of a control or data connection
    int replyMs = 60000;   // one whole reply, every line of a multi-line one
};

// One connection to the FTP server, control or data, with its input buffer. A connection is
// used by one network thread at a time; each of its waits also ends when that thread's stop
// is requested, and a stopped step fails.
class NetBuf {
public:
    enum class Direction { Control = 0, Read = 1, Write = 2 };
    enum class ReadStatus {
        Line,   // a whole line, ending in its line feed
        Piece,  // the most that was asked for, without a line feed yet
        Last,   // the peer closed the connection after these bytes
        End,    // the peer closed the connection; nothing gathered
        Failed, // socket error, time-out or stop
    };

    static constexpr std::size_t kBufferSize = 8192;
    static constexpr std::size_t kMaxReplyLength = 255;
    static constexpr std::size_t kMaxCommandLength = 253;
    static constexpr std::size_t kMaxDataCommandLength = 255;

    ~NetBuf();
    NetBuf(const NetBuf&) = delete;
    NetBuf& operator=(const NetBuf&) = delete;

    // Connects to the server and reads its greeting, which must begin with "2". `greeting`
    // receives the greeting's first line as it arrived, without its line end.
    static std::unique_ptr<NetBuf> openControl(const std::string& host, int port,
                                               const FtpTimeouts& timeouts, const StopSignal& stop,
                                               std::string* greeting);

    // Sends one command with CR LF and reads the whole reply; true when the reply begins with
    // `expected`. A command that is too long or holds a line break or NUL is not sent.
    bool sendCommand(std::string_view command, char expected, const StopSignal& stop);
    // Reads one reply, every line of a multi-line one; true when it begins with `expected`.
    bool readReply(char expected, const StopSignal& stop, std::string* firstLine = nullptr);
    // The last reply line without its line end (empty when it was too long), or the system's
    // text of the last failure.
    const std::string& reply() const { return reply_; }
    void setReply(std::string text) { reply_ = std::move(text); }

    // On a control connection: TYPE `type` ('A' listing, 'I' files), PASV, connects the data
    // connection and sends `command` (command word, blank, path), expecting a "1" reply.
    std::unique_ptr<NetBuf> openData(std::string_view command, char type, Direction direction,
                                     const StopSignal& stop);
    // Closes a data connection of this control connection and reads the transfer's final
    // reply; true when it begins with "2".
    bool closeData(std::unique_ptr<NetBuf> data, const StopSignal& stop);

    // Takes the next line through its line feed, at most `maxLength` bytes (buffered
    // connections only). CR LF is given as LF.
    ReadStatus readLine(std::string& out, std::size_t maxLength, const StopSignal& stop);
    // Reads what has arrived, at most `size` bytes: >0 bytes read, 0 end of stream, -1 failure.
    long receive(char* destination, std::size_t size, const StopSignal& stop);
    bool writeAll(const char* data, std::size_t size, const StopSignal& stop);

    Direction direction() const { return direction_; }

    // Every read from now on fails once `ms` have passed, however the bytes trickle in.
    void setDeadline(int ms);
    // Whether the last failed read failed at that deadline.
    bool pastDeadline() const { return pastDeadline_; }

    // The system's text for an error number, and a diagnostic line naming the failing step.
    static std::string systemErrorText(int error);
    static void diagnose(const char* step, int error);

private:
    NetBuf(int socket, Direction direction, bool buffered, NetBuf* control,
           const FtpTimeouts& timeouts);
    bool readReplyLine(std::string& line, bool& overlong, const StopSignal& stop);
    void failed(const char* step, int error);

    int socket_ = -1;
    Direction direction_;
    std::unique_ptr<char[]> buffer_;
    std::size_t get_ = 0;
    std::size_t put_ = 0;
    NetBuf* control_ = nullptr;
    FtpTimeouts timeouts_;
    std::string reply_;
    std::int64_t deadline_ = 0; // steady-clock milliseconds; 0: none
    bool pastDeadline_ = false;
};
