#pragma once
/// The desktop's own settings (GSettings: a schema such as "org.gnome.desktop.interface" and a key
/// such as "enable-animations"), read and written through GIO with whatever backend the session
/// uses (dconf on a desktop; GSETTINGS_BACKEND=keyfile keeps them in
/// $XDG_CONFIG_HOME/glib-2.0/settings/keyfile, as tests do).
///
/// Values are GVariant text ("true", "uint32 5", "'none'"). A key can hold a value of the user's or
/// follow its default; ReadDesktopSetting tells the two apart, so a caller can put back exactly
/// "no value of the user's". A schema that is not installed has no keys: nothing is read and
/// every write fails, never aborting the process as GIO itself would. Where GIO has no backend that
/// keeps values (no dconf: settings would live in memory until the program ends) no key exists.
#include <optional>
#include <string>
#include <string_view>

namespace tessel::platform {

/// The schema is installed and has the key.
bool DesktopSettingExists(std::string_view schema, std::string_view key);

/// The user's own value; nothing when the key follows its default (or does not exist).
std::optional<std::string> ReadDesktopSetting(std::string_view schema, std::string_view key);

/// The value in effect: the user's, else the default.
std::optional<std::string> EffectiveDesktopSetting(std::string_view schema, std::string_view key);

/// Sets the user's value (parsed as the key's type), or removes it when `value` is nothing; the
/// change is flushed to the backend before returning. False when the key does not exist, the text
/// does not parse or the key is not writable.
bool WriteDesktopSetting(std::string_view schema, std::string_view key, const std::optional<std::string>& value);

}  // namespace tessel::platform
