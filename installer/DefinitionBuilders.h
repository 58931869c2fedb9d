#pragma once
// The definition builders of the library above the importer, handed to the structure import.

// Sets the builders that exist into StructureImportServices() and the evaluator factory of the
// definition models; called once at start-up.
void InstallDefinitionBuilders();
