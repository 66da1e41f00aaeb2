// The program's icon, the gray cog wheel, for the application and its main window.
#pragma once

#include <QIcon>

QIcon CogIcon();
