#pragma once

// The picture-in-picture overlay: named kernel objects shared with the
// overlay hook module, the overlay area of the main page, the game
// activation and the small always-on-top overlay window. All on the main
// thread, except the placement of a new overlay window.

// Closes whichever of the overlay's four handle semaphores are open.
void ClosePipHandleSemaphores();
