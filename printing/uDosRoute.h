#pragma once
// Sets the print dispatcher's text route (print forms of kind "D") to the text print composer.
void InstallTextPrintRoute();
