// The chat service of the CREATE end-to-end run: the loopback fake chat service answering
// every call of a build from reply files, picked by the writer its system prompt opens with
// and the call its user prompt makes.
//
//   jorv_e2e_createchat REPLIES ORIGIN_FILE
//
// REPLIES holds plan.json (the executive producer), drums.json, bass.json, chords.json,
// melody.json, other.json (the writers' parts), song-drums.json, song-bass.json,
// song-chords.json, song-melody.json, song-other.json (the arranger), fills.json and
// transitions.json; a missing file answers "{}". The service's origin is written to
// ORIGIN_FILE once it listens, and one line per request ("chat: <file>") goes to the
// standard output. It runs until SIGTERM or SIGINT.
#include "tests/support/FakeChatServer.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "{}";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The reply file for a request.
std::string fileFor(const jorv::test::HttpRequest& request)
{
    const std::string system = request.systemPrompt();
    const std::string user = request.userPrompt();
    const auto writer = [&system](const char* role) { return system.rfind(role, 0) == 0; };
    const auto call = [&user](const char* heading) { return user.find(heading) != std::string::npos; };
    if (writer("You are the executive producer"))
        return "plan.json";
    std::string role = "other";
    if (writer("You are the DRUMMER"))
        role = "drums";
    else if (writer("You are the BASS PLAYER"))
        role = "bass";
    else if (writer("You are the KEYS AND CHORDS PLAYER"))
        role = "chords";
    else if (writer("You are the TOPLINE PLAYER"))
        role = "melody";
    if (call("THE SONG \xe2\x80\x94 THE THIRD CALL"))
        return "song-" + role + ".json";
    if (call("THE FILLS \xe2\x80\x94 THE FOURTH CALL"))
        return "fills.json";
    if (call("THE TRANSITIONS \xe2\x80\x94 THE FIFTH CALL"))
        return "transitions.json";
    return role + ".json";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: jorv_e2e_createchat REPLIES ORIGIN_FILE\n");
        return 2;
    }
    const std::string folder = argv[1];
    return jorv::test::FakeChatServer::serveUntilSignalled(
        "createchat", argv[2], jorv::test::FakeChatServer::answering([folder](const jorv::test::HttpRequest& request) {
            const std::string name = fileFor(request);
            std::printf("chat: %s\n", name.c_str());
            std::fflush(stdout);
            return readFile(folder + "/" + name);
        }));
}
