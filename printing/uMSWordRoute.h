#pragma once
// The Word route of the print dispatcher (print forms of kind "M"), set by InstallWordPrintRoute.

// Makes the Word print engine the dispatcher's Word route.
void InstallWordPrintRoute();
