// The text an application gives the speech layer, made into the engine
// server's text: UTF-8 to CP866 and the bookmark tag \Mrk=n\ to the
// server's \notif{QK:n}; other backslash text passes as the server's
// embedded commands.
#pragma once
#include <string>

// CP866 bytes of the UTF-8 text; a character CP866 has not, or a byte that
// is no UTF-8, becomes one blank (counted in *missing when given).
std::string Utf8ToCp866(const std::string& utf8, int* missing = nullptr);
// Every "\Mrk=n\" (n decimal figures, letter case free) becomes "\notif{QK:n}".
std::string BookmarkTagsToNotif(const std::string& text);
// Both, for a text of the application: tags first, then the code page.
std::string EngineText(const std::string& utf8, int* missing = nullptr);
