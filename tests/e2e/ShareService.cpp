// The share service of the share sheet's end-to-end run: the loopback fake share service
// (tests/support/FakeShareService) as a program of its own, and the keyring item the program
// reads its share key from.
//
//   jorv_e2e_shareservice ENDPOINT_FILE REPORT_FOLDER [--store-key KEY]
//
// With --store-key the key is first stored in the session's Secret Service as the item
// {service "Jorv Studio share", account "default"}, and the service accepts only that key.
// The endpoint is written to ENDPOINT_FILE once it listens; every request's action goes to the
// standard output as it arrives ("share: begin", "share: PUT p1-c0.wav", ...). On SIGTERM or
// SIGINT it writes what it received into REPORT_FOLDER: "actions.txt", "shares.txt" (per share
// one line "id title artist finished deleted key-ok") and the uploaded files under
// "<id>/<name>", with the manifest as "<id>/manifest.json"; then it ends.
#include "platform/SecretService.h"
#include "tests/support/FakeShareService.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: jorv_e2e_shareservice ENDPOINT_FILE REPORT_FOLDER [--store-key KEY]\n");
        return 2;
    }
    std::string key = "e2e-no-key-stored";
    if (argc == 5) {
        if (std::string(argv[3]) != "--store-key") {
            std::fprintf(stderr, "shareservice: unknown option %s\n", argv[3]);
            return 2;
        }
        key = argv[4];
        const auto stored = jorv::platform::secrets::store(
            "Jorv Studio share", "default", "Jorv Studio share key (end-to-end test)", key, 10000);
        if (stored != jorv::platform::secrets::Result::ok) {
            std::fprintf(
                stderr, "shareservice: could not store the key (%s)\n", jorv::platform::secrets::describe(stored));
            return 1;
        }
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // the server's threads inherit the mask

    jorv::test::FakeShareService service(key);
    if (!service.ok()) {
        std::fprintf(stderr, "shareservice: could not listen\n");
        return 1;
    }
    {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << service.endpoint() << "\n";
    }
    int signal = 0;
    sigwait(&stop, &signal);
    service.stop();

    namespace fs = std::filesystem;
    const fs::path report = argv[2];
    fs::create_directories(report);
    {
        std::ofstream out(report / "actions.txt", std::ios::binary | std::ios::trunc);
        for (const auto& a : service.actions())
            out << a << "\n";
    }
    std::ofstream list(report / "shares.txt", std::ios::binary | std::ios::trunc);
    for (const auto& share : service.shares()) {
        list << share.id << "\t" << share.title << "\t" << share.artist << "\t" << (share.finished ? 1 : 0) << "\t"
             << (share.deleted ? 1 : 0) << "\t" << (share.key == key ? 1 : 0) << "\n";
        const fs::path folder = report / share.id;
        fs::create_directories(folder);
        std::ofstream(folder / "manifest.json", std::ios::binary) << share.manifest;
        for (const auto& [name, body] : share.uploaded)
            if (name.find('/') == std::string::npos && name.find("..") == std::string::npos)
                std::ofstream(folder / name, std::ios::binary) << body;
    }
    return 0;
}
