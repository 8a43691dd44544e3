// Where a window of its own (the journal, the watch) was left, kept in a registry pair.
#pragma once

#include <wx/gdicmn.h>

class CRegPair;
class wxTopLevelWindow;

namespace vantel {

// Puts the window where the pair says it was, if a strip of its title bar would lie on a
// screen; otherwise at size, centred.
void RestoreWindowPlace(wxTopLevelWindow& window, CRegPair& pair, const wxSize& size);
// Keeps where the window is now (not while iconized or maximized); false when it could not.
bool SaveWindowPlace(const wxTopLevelWindow& window, CRegPair& pair);

}  // namespace vantel
