// A print server on a local socket that speaks just enough IPP over HTTP for
// GTK's CUPS print backend: it lists one printer, "Colgada", marked as the
// default one, and takes its jobs, or never answers them (a print server that
// stops answering in the middle of a job). libcups finds it through
// CUPS_SERVER, which must name the socket before the process first asks for
// printers (see PrintServerSocket).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// This process's own print-server socket: CUPS_SERVER names it from before
// main(), so the program's printer lookups never reach a print server of the
// machine, and find one only while a test runs a FakePrintServer on it.
inline const std::string& PrintServerSocket()
{
    static const std::string path = [] {
        std::string socket = "/tmp/qvx-cups-" + std::to_string(getpid()) + ".sock";
        setenv("CUPS_SERVER", socket.c_str(), 1);
        return socket;
    }();
    return path;
}

class FakePrintServer {
public:
    enum class Jobs { Answered, NeverAnswered };

    explicit FakePrintServer(Jobs jobs) : path_(PrintServerSocket()), jobs_(jobs)
    {
        unlink(path_.c_str());
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0)
            std::perror("FakePrintServer");
        if (pipe(stop_) != 0)
            std::perror("FakePrintServer");
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakePrintServer()
    {
        (void)!write(stop_[1], "x", 1);
        thread_.join();
        for (const auto& client : clients_)
            close(client.first);
        close(listener_);
        close(stop_[0]);
        close(stop_[1]);
        unlink(path_.c_str());
    }

    static constexpr int PrintJob = 0x0002;

    // The IPP operations asked for so far, in order.
    std::vector<int> Operations() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return operations_;
    }

private:
    static constexpr int GetDefault = 0x4001, GetPrinters = 0x4002, GetPrinterAttributes = 0x000B;

    void Serve()
    {
        for (;;) {
            std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto& client : clients_)
                watched.push_back({client.first, POLLIN, 0});
            if (poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents != 0)
                return;
            if (watched[1].revents & POLLIN) {
                int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    clients_[client] = std::string();
            }
            for (size_t i = 2; i < watched.size(); ++i) {
                if (watched[i].revents == 0)
                    continue;
                char buffer[65536];
                ssize_t n = read(watched[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(watched[i].fd);
                    clients_.erase(watched[i].fd);
                    continue;
                }
                clients_[watched[i].fd].append(buffer, static_cast<size_t>(n));
                while (TakeRequest(watched[i].fd, clients_[watched[i].fd])) {
                }
            }
        }
    }

    // Answers one whole request from the front of the client's bytes.
    bool TakeRequest(int client, std::string& bytes)
    {
        const size_t headerEnd = bytes.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return false;
        const std::string header = bytes.substr(0, headerEnd + 4);
        std::string body;
        size_t used = headerEnd + 4;
        if (Field(header, "Transfer-Encoding") == "chunked") {
            for (;;) {
                size_t lineEnd = bytes.find("\r\n", used);
                if (lineEnd == std::string::npos)
                    return false;
                size_t size = std::strtoul(bytes.c_str() + used, nullptr, 16);
                if (bytes.size() < lineEnd + 2 + size + 2)
                    return false;
                body.append(bytes, lineEnd + 2, size);
                used = lineEnd + 2 + size + 2;
                if (size == 0)
                    break;
            }
        } else {
            size_t length = std::strtoul(Field(header, "Content-Length").c_str(), nullptr, 10);
            if (bytes.size() < used + length)
                return false;
            body = bytes.substr(used, length);
            used += length;
        }
        bytes.erase(0, used);
        Answer(client, header, body);
        return true;
    }

    static std::string Field(const std::string& header, const std::string& name)
    {
        size_t at = header.find("\r\n" + name + ":");
        if (at == std::string::npos)
            return std::string();
        at += name.size() + 3;
        while (at < header.size() && header[at] == ' ')
            ++at;
        return header.substr(at, header.find("\r\n", at) - at);
    }

    void Answer(int client, const std::string& header, const std::string& body)
    {
        if (header.compare(0, 4, "POST") != 0 || body.size() < 8) {
            Send(client, "404 Not Found", "text/plain", "");
            return;
        }
        const int operation = (static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]);
        {
            std::lock_guard<std::mutex> hold(lock_);
            operations_.push_back(operation);
        }
        // IPP 1.1, status successful-ok, the request's id; then attribute
        // groups (tag, then per attribute: value tag, name length, name,
        // value length, value), ended by the end-of-attributes tag 3.
        std::string ipp = std::string("\x01\x01\x00\x00", 4) + body.substr(4, 4);
        ipp += '\x01';
        ipp += Attribute(0x47, "attributes-charset", "utf-8");
        ipp += Attribute(0x48, "attributes-natural-language", "en");
        switch (operation) {
        case GetDefault:
        case GetPrinters:
        case GetPrinterAttributes:
            ipp += '\x04';
            ipp += Attribute(0x42, "printer-name", "Colgada");
            ipp += Attribute(0x45, "printer-uri-supported", "ipp://localhost/printers/Colgada");
            ipp += Attribute(0x41, "printer-info", "Colgada");
            ipp += Attribute(0x23, "printer-state", std::string("\x00\x00\x00\x03", 4));
            ipp += Attribute(0x22, "printer-is-accepting-jobs", std::string("\x01", 1));
            // CUPS_PRINTER_DEFAULT | CUPS_PRINTER_BW
            ipp += Attribute(0x23, "printer-type", std::string("\x00\x02\x00\x04", 4));
            break;
        case PrintJob:
            if (jobs_ == Jobs::NeverAnswered)
                return;
            ipp += '\x02';
            ipp += Attribute(0x21, "job-id", std::string("\x00\x00\x00\x07", 4));
            break;
        default:
            break;
        }
        ipp += '\x03';
        Send(client, "200 OK", "application/ipp", ipp);
    }

    static std::string Attribute(char tag, const std::string& name, const std::string& value)
    {
        std::string out(1, tag);
        out += static_cast<char>(name.size() >> 8);
        out += static_cast<char>(name.size() & 0xFF);
        out += name;
        out += static_cast<char>(value.size() >> 8);
        out += static_cast<char>(value.size() & 0xFF);
        out += value;
        return out;
    }

    static void Send(int client, const std::string& status, const std::string& type, const std::string& body)
    {
        std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        (void)!write(client, reply.data(), reply.size());
    }

    std::string path_;
    Jobs jobs_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::map<int, std::string> clients_;
    mutable std::mutex lock_;
    std::vector<int> operations_;
};
