/*
 * Runs libsecret's blocking calls inside lambdas that runWithTimeout gives to a worker thread
 * while the caller waits. Inside a lambda, serviceFor first checks that a service answers, then
 * the call itself runs with the same cancellable, and fromError maps a GError to a Result. Some
 * lambdas write to the caller's locals by reference, which works because the worker is joined
 * before runWithTimeout returns.
 */
#include "platform/SecretService.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace jorv::platform::secrets {

namespace {

// Built on first use and kept for the program's life, so the returned pointer stays valid. The
// attribute names are the ones that store, lookup and clear pass in their argument lists, and the
// null name ends the table.
const SecretSchema* keySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "org.jorv.studio.ApiKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Runs `work` on a thread of its own and waits up to `timeoutMs` for it; past that the
// cancellable is cancelled, the work returns (libsecret's calls end at a cancel) and the
// thread is joined.
Result runWithTimeout(
    int timeoutMs, const std::function<Result(GCancellable*)>& work, const std::atomic<bool>* abandon = nullptr)
{
    if (!sessionBusPresent())
        return Result::noService;
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result result = Result::timedOut;
    // The worker publishes its result under the mutex and then wakes the waiter; it holds
    // references to these locals, so no path may leave this function before the join.
    std::thread worker([&] {
        const Result r = work(cancellable);
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        done = true;
        finished.notify_all();
    });
    bool timedOut = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
        while (!done) {
            const auto now = std::chrono::steady_clock::now();
            // A zero or negative time-out ends the wait on the first pass unless the work is
            // already done, so the call is cancelled at once.
            if (now >= deadline || (abandon != nullptr && abandon->load())) {
                timedOut = true;
                g_cancellable_cancel(cancellable);
                break;
            }
            // Nothing notifies the condition variable when abandon is set, so the wait is cut into
            // slices of at most 100 ms: a time-out of 250 ms wakes at about 100, 200 and 250. A
            // spurious wake only goes round the loop again.
            finished.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(100)));
        }
    }
    // The mutex is released by now; holding it here would deadlock with the worker, which needs it
    // to finish. The join has no limit of its own, so the total wait is the time-out plus the time
    // the work takes to notice the cancel.
    worker.join();
    g_object_unref(cancellable);
    // A result that arrives after the cancel is dropped, so timedOut from a store or clear does
    // not prove that the keyring is unchanged.
    return timedOut ? Result::timedOut : result;
}

// What an error means; clears it.
Result fromError(GError*& error)
{
    // Errors not singled out below, and a missing error, count as refused.
    Result r = Result::refused;
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        r = Result::timedOut;
    else if (error != nullptr && error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
            || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED
            || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED))
        r = Result::noService;
    g_clear_error(&error);
    return r;
}

// The shared service proxy; null (and `result` set) when no Secret Service answers.
SecretService* serviceFor(GCancellable* cancellable, Result& result)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
    if (service == nullptr) {
        result = fromError(error);
        // Failing to get the proxy for some other reason still means that no service could be
        // used; timedOut is kept. On success result stays as the caller set it.
        if (result == Result::refused)
            result = Result::noService;
    }
    g_clear_error(&error);
    return service;
}

SecretCollection* defaultCollection(SecretService* service, GCancellable* cancellable, Result& result)
{
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    // Null without an error means that no collection has the default alias.
    if (collection == nullptr)
        result = error != nullptr ? fromError(error) : Result::refused;
    g_clear_error(&error);
    return collection;
}

} // namespace

bool sessionBusPresent()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/')
        return false;
    struct stat st { };
    const std::string bus = std::string(runtime) + "/bus";
    return ::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

Result store(const std::string& service, const std::string& account, const std::string& label,
    const std::string& secret, int timeoutMs)
{
    return runWithTimeout(timeoutMs, [&](GCancellable* cancellable) {
        Result r = Result::ok;
        SecretService* proxy = serviceFor(cancellable, r);
        if (proxy == nullptr)
            return r;
        // The proxy was wanted only as a check that a service answers, with its failures told
        // apart by serviceFor; the password call below takes no proxy.
        g_object_unref(proxy);
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
            secret.c_str(), cancellable, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        if (!stored)
            return fromError(error);
        g_clear_error(&error);
        return Result::ok;
    });
}

Lookup lookup(const std::string& service, const std::string& account, int timeoutMs)
{
    Lookup out;
    out.result = runWithTimeout(timeoutMs, [&](GCancellable* cancellable) {
        Result r = Result::ok;
        SecretService* proxy = serviceFor(cancellable, r);
        if (proxy == nullptr)
            return r;
        g_object_unref(proxy);
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(
            keySchema(), cancellable, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        // A null secret has two meanings, told apart by error: when it is set the lookup failed,
        // otherwise no item matched.
        if (error != nullptr) {
            if (found != nullptr)
                secret_password_free(found);
            return fromError(error);
        }
        if (found == nullptr)
            return Result::notFound;
        out.secret = found;
        secret_password_free(found);
        return Result::ok;
    });
    // The work may have filled in the secret just after the wait gave up; clearing it keeps a
    // secret from travelling with a timedOut result.
    if (out.result != Result::ok)
        out.secret.clear();
    return out;
}

Result clear(const std::string& service, const std::string& account, int timeoutMs)
{
    return runWithTimeout(timeoutMs, [&](GCancellable* cancellable) {
        Result r = Result::ok;
        SecretService* proxy = serviceFor(cancellable, r);
        if (proxy == nullptr)
            return r;
        g_object_unref(proxy);
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(
            keySchema(), cancellable, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        if (error != nullptr)
            return fromError(error);
        // FALSE without an error means that nothing matched the pair.
        return removed ? Result::ok : Result::notFound;
    });
}

namespace {

// Locks or unlocks the default collection; ok when it ends in the wanted state.
Result setDefaultLocked(bool lock, int timeoutMs, const std::atomic<bool>* abandon)
{
    return runWithTimeout(
        timeoutMs,
        [lock](GCancellable* cancellable) {
            Result r = Result::ok;
            SecretService* proxy = serviceFor(cancellable, r);
            if (proxy == nullptr)
                return r;
            SecretCollection* collection = defaultCollection(proxy, cancellable, r);
            if (collection == nullptr) {
                g_object_unref(proxy);
                return r;
            }
            // Already in the wanted state, so this returns before any request that could prompt.
            if (secret_collection_get_locked(collection) == (lock ? TRUE : FALSE)) {
                g_object_unref(collection);
                g_object_unref(proxy);
                return Result::ok;
            }
            // g_list_append takes no reference, so this list is freed with g_list_free and the
            // collection released on its own; changed owns its objects, hence g_list_free_full.
            GList* objects = g_list_append(nullptr, collection);
            GList* changed = nullptr;
            GError* error = nullptr;
            const gint count = lock ? secret_service_lock_sync(proxy, objects, cancellable, &changed, &error)
                                    : secret_service_unlock_sync(proxy, objects, cancellable, &changed, &error);
            r = Result::ok;
            if (error != nullptr)
                r = fromError(error);
            else if (count < 1 || changed == nullptr)
                r = Result::refused; // the prompt was dismissed
            g_list_free_full(changed, g_object_unref);
            g_list_free(objects);
            g_object_unref(collection);
            g_object_unref(proxy);
            return r;
        },
        abandon);
}

} // namespace

Result probe(int timeoutMs)
{
    return runWithTimeout(timeoutMs, [](GCancellable* cancellable) {
        Result r = Result::ok;
        SecretService* proxy = serviceFor(cancellable, r);
        if (proxy != nullptr)
            g_object_unref(proxy);
        return r;
    });
}

Result unlockDefault(int timeoutMs, const std::atomic<bool>* abandon)
{
    return setDefaultLocked(false, timeoutMs, abandon);
}

Result lockDefault(int timeoutMs)
{
    return setDefaultLocked(true, timeoutMs, nullptr);
}

Result defaultLocked(bool& locked, int timeoutMs)
{
    bool found = false;
    const Result result = runWithTimeout(timeoutMs, [&found](GCancellable* cancellable) {
        Result r = Result::ok;
        SecretService* proxy = serviceFor(cancellable, r);
        if (proxy == nullptr)
            return r;
        SecretCollection* collection = defaultCollection(proxy, cancellable, r);
        if (collection != nullptr) {
            found = secret_collection_get_locked(collection) == TRUE;
            g_object_unref(collection);
        }
        g_object_unref(proxy);
        return r;
    });
    // found may be true although the wait timed out, so the result is checked too. A false here
    // means unlocked only when the result is ok.
    locked = result == Result::ok && found;
    return result;
}

const char* describe(Result result)
{
    switch (result) {
    case Result::ok:
        return "ok";
    case Result::notFound:
        return "not found";
    case Result::noService:
        return "no secret service";
    case Result::refused:
        return "refused";
    case Result::timedOut:
        return "timed out";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

} // namespace jorv::platform::secrets
