#pragma once

// The About box (F9): the vendor, the version and the disclaimer.
void showAboutBox();
