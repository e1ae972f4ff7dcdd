/* The floor of the wizard's start: a bare SDL2 program that opens a window
 * of the wizard's size (1008 x 683) with its title, fills it with one colour
 * and waits to be ended. Its pixels reach the window as the wizard's do,
 * through the framebuffer the processor draws (no graphics context, whose
 * start alone would take longer than the whole program). bench_wizard_start
 * times it, as the wizard, from its start until the X server has drawn its
 * window whole. */
#include <SDL2/SDL.h>

int main(void) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("ORVANE-Konfiguration", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1008,
                                        683, SDL_WINDOW_SHOWN);
  if (!window) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface) {
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0xF0, 0xF0, 0xF0));
    SDL_UpdateWindowSurface(window);
  }
  SDL_Event e;
  while (SDL_WaitEvent(&e))
    if (e.type == SDL_QUIT) break;
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
