"""The lantern example's scripts, read from its resource location through game/OgreLoader.py."""
