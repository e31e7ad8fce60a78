// Writes the STEP fixtures of the mesh import tests and prints what OpenCASCADE itself makes of
// each shape: the number of triangles its mesher gives with the import's parameters.
//   makestep box|cylinder|sphere|edge|twobodies OUT.step
// `makestep read FILE.step` is the import benchmark's reference: OpenCASCADE alone reads and
// triangulates the file as the import does and prints the triangle count and the seconds taken.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

namespace {

int CountTriangles(const TopoDS_Shape& shape) {
    BRepMesh_IncrementalMesh mesher(shape, 1.0, Standard_False, 0.5, Standard_False);
    int triangles = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        if (!t.IsNull()) triangles += t->NbTriangles();
    }
    return triangles;
}

// The fastest of three reads: the first also pays for OpenCASCADE's one-time set-up, which the
// engine pays once per process too.
int Read(const char* path) {
    double best = 1.0e9;
    int triangles = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        STEPControl_Reader reader;
        if (reader.ReadFile(path) != IFSelect_RetDone) return 1;
        reader.TransferRoots();
        triangles = 0;
        for (Standard_Integer i = 1; i <= reader.NbShapes(); ++i) triangles += CountTriangles(reader.Shape(i));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%d %.6f\n", triangles, best);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makestep box|cylinder|sphere|edge|twobodies OUT.step | read FILE.step\n");
        return 2;
    }
    // Only the figures go to standard output.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    if (std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
    TopoDS_Shape shape;
    if (std::strcmp(argv[1], "box") == 0) {
        // A 10 x 20 x 30 box placed at (100, -50, 7) through a location, not through its points.
        gp_Trsf move;
        move.SetTranslation(gp_Vec(100, -50, 7));
        shape = BRepPrimAPI_MakeBox(10, 20, 30).Shape().Moved(TopLoc_Location(move));
    } else if (std::strcmp(argv[1], "cylinder") == 0) {
        shape = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5, 10).Shape();
    } else if (std::strcmp(argv[1], "sphere") == 0) {
        // Fine enough for a benchmark: many thousands of triangles.
        shape = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 2000).Shape();
    } else if (std::strcmp(argv[1], "edge") == 0) {
        shape = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge();
    } else if (std::strcmp(argv[1], "twobodies") == 0) {
        BRep_Builder builder;
        TopoDS_Compound both;
        builder.MakeCompound(both);
        builder.Add(both, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 4, 4, 4).Shape());
        builder.Add(both, BRepPrimAPI_MakeBox(gp_Pnt(10, 0, 0), 2, 2, 2).Shape());
        shape = both;
    } else {
        std::fprintf(stderr, "unknown shape %s\n", argv[1]);
        return 2;
    }
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.schema", "AP214");
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone || writer.Write(argv[2]) != IFSelect_RetDone) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d\n", CountTriangles(shape));
    return 0;
}
