Sub-grid example: upstream inflow per metre of the west edge cell (m2/s)
upstream
6 hours
0.05 0
0.10 1
1.20 3
0.60 5
0.20 8
0.10 12
