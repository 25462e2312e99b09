// The game's components register themselves with the engine from their own files; this file
// keeps the library non-empty and is the place for game-wide start-up, should it ever need one.
namespace glom::game {
int linked = 1;
}
