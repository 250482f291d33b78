/* Preloaded by scripts/sanitize: dlclose does nothing, so a library that the GL driver or SDL
   loads at run time stays mapped until the process ends. LeakSanitizer then still sees the memory
   such a library's globals point to as reachable and can name it; after a real dlclose the same
   blocks show as leaks from an unknown module, which no suppression can match. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
