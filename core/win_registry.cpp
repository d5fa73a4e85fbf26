/*
 * Reads and writes single per-user settings, opening and closing the key around each access. The
 * typed functions differ only in the call they pass to guarded, which does the opening, closing
 * and error handling; readers open without creating, writers create. They all share one registry
 * object with one current key, so a key opened through OpenWinRegKey does not stay open across a
 * typed read or write.
 */
#include "core/win_registry.h"

#include "core/globals.h"
#include "core/log.h"

#include "platform/base/run_quietly.h"
#include "platform/settings/registry.h"

#include <exception>

namespace core {

namespace {

const QString kBaseKey = QStringLiteral("\\SOFTWARE\\Dossara\\");

settings::Registry& shared() {
    auto& registry = Globals().WinRegistry;
    if (!registry) registry = std::make_unique<settings::Registry>();
    return *registry;
}

/// Runs `body` on the open key, closing it afterwards; any failure answers `fallback`.
template <typename T, typename F>
T guarded(const QString& key, bool canCreate, T fallback, F&& body) {
    // The closing after `body` is inside the try as well: if it throws, `fallback` is answered,
    // and a writer reports false even though its value was already passed on.
    try {
        if (!OpenWinRegKey(key, RegistryRoot::CurrentUser, canCreate)) {
            CloseWinRegKey();
            return fallback;
        }
        T result = body(shared());
        CloseWinRegKey();
        return result;
    } catch (const std::exception& e) {
        qCInfo(lcCore) << "per-user registry access failed:" << e.what();
    }
    // Reached only after an exception, when the key may still be open; it is closed before
    // `fallback` is answered.
    base::RunQuietly(lcCore(), "closing the per-user registry key", [] { CloseWinRegKey(); });
    return fallback;
}

}  // namespace

bool OpenWinRegKey(const QString& key, RegistryRoot root, bool canCreate) {
    (void)root;
    settings::Registry& registry = shared();
    registry.CloseKey();
    // The section is appended as it stands: "Paths" opens "\SOFTWARE\Dossara\Paths".
    return registry.OpenKey(kBaseKey + key, canCreate);
}

void CloseWinRegKey() { shared().CloseKey(); }

QString ReadWinRegString(const QString& key, const QString& name, const QString& defaultValue) {
    return guarded(key, false, defaultValue,
                   [&](settings::Registry& r) { return r.ReadString(name, defaultValue); });
}

bool ReadWinRegBool(const QString& key, const QString& name, bool defaultValue) {
    return guarded(key, false, defaultValue, [&](settings::Registry& r) { return r.ReadBool(name, defaultValue); });
}

int ReadWinRegInt(const QString& key, const QString& name, int defaultValue) {
    return guarded(key, false, defaultValue, [&](settings::Registry& r) { return r.ReadInteger(name, defaultValue); });
}

bool WriteWinRegString(const QString& key, const QString& name, const QString& value) {
    return guarded(key, true, false, [&](settings::Registry& r) { return r.WriteString(name, value); });
}

bool WriteWinRegBool(const QString& key, const QString& name, bool value) {
    return guarded(key, true, false, [&](settings::Registry& r) { return r.WriteBool(name, value); });
}

bool WriteWinRegInt(const QString& key, const QString& name, int value) {
    return guarded(key, true, false, [&](settings::Registry& r) { return r.WriteInteger(name, value); });
}

}  // namespace core
