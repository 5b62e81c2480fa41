Valley example: upstream inflow per metre of the west edge (m2/s)
upstream
7 hours
0.00 0.0
0.05 0.5
0.35 1.5
0.25 2.5
0.12 3.5
0.05 5.0
0.02 6.0
