#!/usr/bin/python3
"""Writes level/lantern_lift.gravity, the gravity map that holds the lantern in the air.

A gravity map file is a pickled tuple (protocol 2): (position (x, y, z), orientation
(w, x, y, z), (cell size, countX, countY, countZ), cells indexed [x][y][z], each an (x, y, z)
force). This one is 3 x 6 x 3 cells of 1 unit: in each layer the push up is stronger than gravity
below the hover height and weaker above it, so a body of mass 1 settles there; sideways it draws
toward the middle column."""
import os
import pickle

GRAVITY = 9.81
HOVER_HEIGHT = 3.0
SPRING = 4.0


def cell(i, j, k):
    up = max(0.0, GRAVITY + SPRING * (HOVER_HEIGHT - (j + 0.5)))
    return (-SPRING * (i - 1), up, -SPRING * (k - 1))


cells = tuple(tuple(tuple(cell(i, j, k) for k in range(3)) for j in range(6)) for i in range(3))
data = ((0.0, 0.0, 0.0), (1.0, 0.0, 0.0, 0.0), (1.0, 3, 6, 3), cells)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "level", "lantern_lift.gravity")
with open(path, "wb") as out:
    out.write(pickle.dumps(data, protocol=2))
