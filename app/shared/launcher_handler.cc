#include "app/shared/launcher_handler.h"

LauncherHandler::LauncherHandler() = default;

LauncherHandler::~LauncherHandler() = default;
