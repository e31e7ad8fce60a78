// STEP files read and triangulated by OpenCASCADE, in a module of their own: OpenCASCADE's
// libraries are large and only the mesh import of STEP files needs them.
#include <cstdint>
#include <string>
#include <vector>

#include <BRepMesh_IncrementalMesh.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopAbs_Orientation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace {

// Triangulation as the import asks for it: absolute linear deflection 1.0, angular 0.5, serial.
constexpr double k_linearDeflection = 1.0;
constexpr double k_angularDeflection = 0.5;

}  // namespace

// Answers 0 with the triangles' corners (nine floats per triangle, faces' placements applied,
// reversed faces turned), 1 when the file cannot be read, 2 when nothing yields triangles.
extern "C" __attribute__((visibility("default"))) int QvReadStepTriangles(const char* path,
                                                                          std::vector<float>* corners,
                                                                          std::string* why) {
    // OpenCASCADE's reports would otherwise land on the host program's standard output.
    static const bool s_quiet = [] {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        return true;
    }();
    (void)s_quiet;
    try {
        STEPControl_Reader reader;
        if (reader.ReadFile(path) != IFSelect_RetDone) {
            *why = "the STEP reader refused the file";
            return 1;
        }
        reader.TransferRoots();
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (Standard_Integer i = 1; i <= reader.NbShapes(); ++i) {
            const TopoDS_Shape shape = reader.Shape(i);
            if (shape.IsNull()) continue;
            BRepMesh_IncrementalMesh mesher(shape, k_linearDeflection, Standard_False, k_angularDeflection,
                                            Standard_False);
            builder.Add(compound, shape);
        }
        corners->clear();
        for (TopExp_Explorer faces(compound, TopAbs_FACE); faces.More(); faces.Next()) {
            const TopoDS_Face& face = TopoDS::Face(faces.Current());
            TopLoc_Location location;
            const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
            if (triangulation.IsNull()) continue;
            const gp_Trsf placement = location.Transformation();
            const bool reversed = face.Orientation() == TopAbs_REVERSED;
            for (Standard_Integer t = 1; t <= triangulation->NbTriangles(); ++t) {
                Standard_Integer n[3];
                triangulation->Triangle(t).Get(n[0], n[1], n[2]);
                if (reversed) std::swap(n[1], n[2]);
                for (const Standard_Integer node : n) {
                    const gp_Pnt p = triangulation->Node(node).Transformed(placement);
                    corners->push_back(static_cast<float>(p.X()));
                    corners->push_back(static_cast<float>(p.Y()));
                    corners->push_back(static_cast<float>(p.Z()));
                }
            }
        }
        if (corners->empty()) {
            *why = "no triangulation";
            return 2;
        }
        return 0;
    } catch (const Standard_Failure& failure) {
        *why = std::string("OpenCASCADE: ") + (failure.GetMessageString() ? failure.GetMessageString() : "failure");
    } catch (const std::exception& e) {
        *why = e.what();
    }
    corners->clear();
    return 1;
}
