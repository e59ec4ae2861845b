// Clean: base includes nothing of the project.
#pragma once
