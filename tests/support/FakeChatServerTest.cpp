// The loopback chat service itself, without the chat client: it answers sixteen clients at
// once in their wire formats and records every request whole, it tells the wire format by
// the path, and stopping it ends a silent answer and a slow one at once, joining every
// thread. Plain sockets here, so that the ThreadSanitizer pass sees the server's threads.
#include "tests/support/FakeChatServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using jorv::test::FakeChatServer;
using jorv::test::HttpRequest;
using jorv::test::Wire;

// Sends one POST and reads the whole answer (until the server closes).
std::string post(int port, const std::string& target, const std::string& body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return {};
    }
    const std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: sk-ant-k\r\n"
        + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

TEST(FakeChatServerTest, AnswersSixteenClientsAtOnceWorkerThreads)
{
    FakeChatServer server;
    ASSERT_TRUE(server.ok());
    server.setHandler(FakeChatServer::answering([](const HttpRequest& r) { return "for " + r.userPrompt(); }));
    std::vector<std::string> answers(16);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < answers.size(); ++i)
        clients.emplace_back([&, i] {
            answers[i] = post(server.port(), "/v1/messages",
                R"({"model":"m","max_tokens":1,"system":"s","messages":[{"role":"user","content":"u)"
                    + std::to_string(i) + R"("}]})");
        });
    for (auto& c : clients)
        c.join();
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answers[i];
        EXPECT_NE(answers[i].find(R"({"text":"for u)" + std::to_string(i) + R"(","type":"text"})"), std::string::npos)
            << answers[i];
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 16u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.wire, Wire::anthropic);
        EXPECT_EQ(r.model(), "m");
        EXPECT_EQ(r.systemPrompt(), "s");
        EXPECT_EQ(r.apiKey(), "sk-ant-k");
    }
}

TEST(FakeChatServerTest, TellsTheWireByThePath)
{
    FakeChatServer server;
    post(server.port(), "/v1/chat/completions", "{}");
    post(server.port(), "/v1beta/models/gemini-x:generateContent", "{}");
    post(server.port(), "/elsewhere", "{}");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].wire, Wire::openai);
    EXPECT_EQ(requests[1].wire, Wire::gemini);
    EXPECT_EQ(requests[1].model(), "gemini-x");
    EXPECT_EQ(requests[2].wire, Wire::other);
}

TEST(FakeChatServerTest, StoppingEndsSilentAndSlowAnswersThreads)
{
    auto server = std::make_unique<FakeChatServer>();
    server->setHandler([](const HttpRequest& r) {
        return r.target == "/v1/messages" ? FakeChatServer::silent()
                                          : FakeChatServer::slow(Wire::openai, std::string(1000, 'x'), 1, 1000);
    });
    const int port = server->port();
    std::thread silent([port] { post(port, "/v1/messages", "{}"); });
    std::thread slow([port] { post(port, "/v1/chat/completions", "{}"); });
    ASSERT_TRUE(server->waitForRequests(2));
    const auto start = std::chrono::steady_clock::now();
    server.reset(); // stops and joins
    silent.join();
    slow.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

} // namespace
