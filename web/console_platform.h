// The web page's console: the interactive calculator with the page for its terminal.
#pragma once

// Runs the dialogue on the page's console until the program ends.
[[noreturn]] void runConsole();
