#pragma once

#include "core/system_helpers.h"

#include <QString>

#include <exception>

namespace core {

/// The program's last-resort handler for a failure no other code handled: arrow cursor,
/// a beep, then one message by the kind of failure (error icon and OK):
///
/// | failure                               | help context |
/// |---------------------------------------|--------------|
/// | out of memory (std::bad_alloc)        | 10054        |
/// | conversion error (EConvertError)      | 10055        |
/// | engine key violation (code 9729)      | 10058        |
/// | engine "Not enough disk space" (8451) | 10059        |
/// | other engine error                    | 10059        |
///
/// A full disk says "There is not enough space on the disk." and that the change was not
/// saved, instead of the engine error's advice to restart.
/// | anything else                         | 10060        |
///
/// The program goes on afterwards.
void ShowLastResortError(const std::exception& error);
void ShowLastResortUnknownError();

/// Makes every event handler's failure caused by a full disk (ui::RunGuarded) say
/// DiskFullChangeText() instead of the engine's text. Installed at start-up.
void InstallWriteFailureTexts();

/// Runs `body`, handing any exception to the last-resort handler; true when it finished.
template <typename F>
bool RunLastResort(F&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ShowLastResortError(e);
    } catch (...) {
        ShowLastResortUnknownError();
    }
    return false;
}

}  // namespace core
