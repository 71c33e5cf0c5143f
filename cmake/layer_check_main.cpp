// The layer checks link every object of one area against the areas it declares, nothing more:
// a reference to a higher area leaves a symbol undefined and the link fails.
int main() { return 0; }
