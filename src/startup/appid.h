// SPDX-License-Identifier: MIT
#pragma once

class QString;

// Names the application to the desktop before the application object exists, so that the shell
// matches its windows to the launcher that started it and to that launcher's icon: the desktop
// entry's name on freedesktop desktops; on Windows that and the AppUserModelID, which the Start
// menu shortcut carries too.
void setApplicationId(const QString &id);
