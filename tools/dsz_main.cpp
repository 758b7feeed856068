// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
int main() { return 1; }
