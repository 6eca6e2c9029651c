// The chat service of the AI page's end-to-end run: the loopback fake chat service answering
// every tagging batch with a genre and a style word for each numbered file of the request.
//
//   jorv_e2e_tagchat ORIGIN_FILE
//
// The service's origin is written to ORIGIN_FILE once it listens, and one line per request
// ("chat: N files") goes to the standard output. It runs until SIGTERM or SIGINT.
#include "tests/support/FakeChatServer.h"

#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jorv_e2e_tagchat ORIGIN_FILE\n");
        return 2;
    }
    return jorv::test::FakeChatServer::serveUntilSignalled(
        "tagchat", argv[1], jorv::test::FakeChatServer::answering([](const jorv::test::HttpRequest& request) {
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
}
