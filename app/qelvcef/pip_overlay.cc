#include "app/qelvcef/pip_overlay.h"

#include "app/qelvcef/client_minimal.h"

// Placeholder until the overlay is built.
void LauncherClient::CreatePipObjects() {}

void ClosePipHandleSemaphores() {}
