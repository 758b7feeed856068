// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
// Keeps lumo_tools from being an empty library; goes when a tools unit lands.
void LumoToolsPlaceholder() {}
