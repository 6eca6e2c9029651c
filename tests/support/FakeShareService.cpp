#include "tests/support/FakeShareService.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace jorv::test {

namespace {

constexpr const char* kVariable = "JORV_TEST_SHARE_ENDPOINT";

std::string text(const nlohmann::json& j, const char* name)
{
    if (j.is_object() && j.contains(name) && j[name].is_string())
        return j[name].get<std::string>();
    return {};
}

} // namespace

FakeShareService::FakeShareService(std::string key)
    : key_(std::move(key))
{
    server_.setHandler([this](const HttpRequest& request) { return answer(request); });
}

FakeShareService::~FakeShareService()
{
    server_.stop();
}

void FakeShareService::misbehave(Misbehave how)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    how_ = std::move(how);
}

std::vector<FakeShareService::Share> FakeShareService::shares() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    return shares_;
}

std::vector<std::string> FakeShareService::actions() const
{
    const std::lock_guard<std::mutex> hold(mutex_);
    return actions_;
}

HttpReply FakeShareService::json(int status, const std::string& body)
{
    HttpReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = body;
    return reply;
}

HttpReply FakeShareService::refusal(int status, const std::string& code, const std::string& why)
{
    nlohmann::json body = {{"error", code}};
    if (!why.empty())
        body["why"] = why;
    return json(status, body.dump());
}

HttpReply FakeShareService::answer(const HttpRequest& request)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    const std::string uploadPrefix = "/upload/";
    if (request.method == "PUT" && request.target.rfind(uploadPrefix, 0) == 0) {
        const auto target = request.target.substr(uploadPrefix.size());
        const auto query = target.find('?');
        const auto rest = target.substr(0, query);
        const auto slash = rest.find('/');
        const std::string id = rest.substr(0, slash);
        const std::string name = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        actions_.push_back("PUT " + name);
        // Upload addresses are signed, as a storage service's are: one without its
        // signature is refused.
        if (query == std::string::npos || target.substr(query) != "?sig=" + id)
            return refusal(403, "bad_signature", "");
        for (Share& s : shares_)
            if (s.id == id && !s.deleted) {
                if (how_.put && (how_.putFailsFor.empty() || how_.putFailsFor == name))
                    return *how_.put;
                s.uploaded[name] = request.body;
                s.contentType[name] = request.header("Content-Type").value_or("");
                return json(200, "{}");
            }
        return refusal(404, "not_found", "");
    }
    if (request.method != "POST" || request.target != "/api/community")
        return refusal(404, "not_found", "");

    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string action = text(body, "action");
    actions_.push_back(action);
    if (text(body, "key") != key_)
        return refusal(401, "invalid_key", "");

    if (action == "begin") {
        if (how_.duringBegin)
            how_.duringBegin();
        if (how_.begin)
            return *how_.begin;
        Share share;
        share.id = "w" + std::to_string(shares_.size() + 1);
        share.key = text(body, "key");
        share.title = text(body, "title");
        share.artist = text(body, "artist");
        if (body.contains("manifest"))
            share.manifest = body["manifest"].dump();
        nlohmann::json uploads = nlohmann::json::array();
        if (body.contains("files") && body["files"].is_array())
            for (const auto& f : body["files"]) {
                const std::string name = text(f, "name");
                const long long bytes
                    = f.contains("bytes") && f["bytes"].is_number_integer() ? f["bytes"].get<long long>() : -1;
                share.announced.emplace_back(name, bytes);
                if (name == how_.leaveOut)
                    continue;
                const auto custom = how_.uploadUrl.find(name);
                const std::string url = custom != how_.uploadUrl.end()
                    ? custom->second
                    : origin() + uploadPrefix + share.id + "/" + name + "?sig=" + share.id;
                uploads.push_back({{"name", name}, {"url", url}});
            }
        const nlohmann::json reply = {{"work", share.id}, {"uploads", uploads}};
        shares_.push_back(std::move(share));
        return json(200, reply.dump());
    }
    const std::string work = text(body, "work");
    Share* share = nullptr;
    for (Share& s : shares_)
        if (s.id == work)
            share = &s;
    if (action == "finish") {
        if (how_.finish)
            return *how_.finish;
        if (share == nullptr || share->deleted)
            return refusal(404, "gone", "");
        for (const auto& [name, bytes] : share->announced) {
            const auto it = share->uploaded.find(name);
            if (it == share->uploaded.end() || static_cast<long long>(it->second.size()) != bytes)
                return refusal(409, "missing_files", name);
        }
        share->finished = true;
        return json(200, nlohmann::json {{"url", origin() + "/play?s=" + share->id}}.dump());
    }
    if (action == "delete") {
        if (share == nullptr)
            return refusal(404, "not_found", "");
        share->deleted = true;
        return json(200, "{\"deleted\":true}");
    }
    return refusal(400, "bad_request", "");
}

ScopedShareEndpoint::ScopedShareEndpoint(const std::string& endpoint)
{
    if (const char* old = std::getenv(kVariable))
        saved_ = old;
    ::setenv(kVariable, endpoint.c_str(), 1);
}

ScopedShareEndpoint::~ScopedShareEndpoint()
{
    if (saved_)
        ::setenv(kVariable, saved_->c_str(), 1);
    else
        ::unsetenv(kVariable);
}

} // namespace jorv::test
