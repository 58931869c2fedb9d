#pragma once
// The definition builders of the library above the importer, handed to the structure import.

// Sets the builders that exist into StructureImportServices(); called once at start-up.
void InstallDefinitionBuilders();
