// The chat service of the AI page's end-to-end run: the loopback fake chat service answering
// every tagging batch with a genre and a style word for each numbered file of the request.
//
//   jorv_e2e_tagchat ORIGIN_FILE
//
// The service's origin is written to ORIGIN_FILE once it listens, and one line per request
// ("chat: N files") goes to the standard output. It runs until SIGTERM or SIGINT.
#include "tests/support/FakeChatServer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jorv_e2e_tagchat ORIGIN_FILE\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // the server's threads inherit the mask

    jorv::test::FakeChatServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "tagchat: could not listen\n");
        return 1;
    }
    server.setHandler(jorv::test::FakeChatServer::answering([](const jorv::test::HttpRequest& request) {
        std::string json = "{";
        int files = 0;
        std::istringstream lines(request.userPrompt());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] < '0' || line[0] > '9')
                continue;
            json += (files++ > 0 ? "," : "") + std::string("\"") + std::to_string(std::stoi(line))
                + "\":{\"g\":\"techno\",\"s\":[\"dark\"],\"k\":\"loop\"}";
        }
        std::printf("chat: %d files\n", files);
        std::fflush(stdout);
        return json + "}";
    }));
    {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << server.origin() << "\n";
    }
    int signal = 0;
    sigwait(&stop, &signal);
    server.stop();
    return 0;
}
