// Quillvane's program entry. Start-up is built up in platform/; until then the program
// only proves that the build links.
int main() { return 0; }
