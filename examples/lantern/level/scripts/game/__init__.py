"""The game's package: its module Game holds the class Game that the game module makes."""
from . import Game
