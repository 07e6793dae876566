#pragma once
// The developers' sandbox scene, built in code so the program runs before any content exists.

// Registers "Sandbox" with the scene manager.
void RegisterSandboxScene();
