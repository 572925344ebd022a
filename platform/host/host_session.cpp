// Host platform implementations over the simulated card.
