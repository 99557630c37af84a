// Built only to be linked: see tests/layers/CMakeLists.txt.
int main() { return 0; }
